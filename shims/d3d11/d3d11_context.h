#pragma once
// The stand-in's context record, shared by the context and query sources.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "d3d11/d3d11.h"

namespace d3d11shim::detail {

// One reference held for as long as a recorded command lives.
template <class T>
class Ref {
public:
    explicit Ref(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    Ref(const Ref& o) : Ref(o.m_p) {}
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (m_p) m_p->Release();
    }
    T* Get() const { return m_p; }

private:
    T* m_p;
};

// The objects of one binding call, each with a reference, held inline (N:
// the call's slot count) so that recording one takes nothing from the heap.
template <class T, UINT N>
class RefArray {
public:
    RefArray(UINT count, T* const* objects) : m_count(count < N ? count : N) {
        for (UINT i = 0; i < m_count; ++i) new (&m_refs[i]) Ref<T>(objects ? objects[i] : nullptr);
    }
    RefArray(const RefArray& o) : m_count(o.m_count) {
        for (UINT i = 0; i < m_count; ++i) new (&m_refs[i]) Ref<T>(o[i]);
    }
    RefArray& operator=(const RefArray&) = delete;
    ~RefArray() {
        for (UINT i = 0; i < m_count; ++i) (*this)[i].~Ref<T>();
    }
    UINT size() const { return m_count; }
    const Ref<T>& operator[](UINT i) const { return *std::launder(reinterpret_cast<const Ref<T>*>(&m_refs[i])); }
    const Ref<T>* begin() const { return &(*this)[0]; }
    const Ref<T>* end() const { return begin() + m_count; }

private:
    struct alignas(Ref<T>) Slot {
        unsigned char bytes[sizeof(Ref<T>)];
    };
    UINT m_count;
    Slot m_refs[N];
};

// The hidden-counter values of a UAV binding call (~0u keeps a counter).
struct UavCounts {
    UINT values[D3D11_1_UAV_SLOT_COUNT];
};

class ContextImpl;

// A deferred context's recording: its commands and the bytes they carry
// live in blocks taken from a process-wide free list and given back when
// the recording is cleared, so steady frames record without the heap.
class CommandArena {
public:
    CommandArena() = default;
    CommandArena(const CommandArena&) = delete;
    CommandArena& operator=(const CommandArena&) = delete;
    ~CommandArena() { Clear(); }

    // Takes o's commands and blocks; o is left empty.
    void TakeFrom(CommandArena& o);
    // Bytes that live until Clear; null (and Failed) when the heap refuses.
    void* Alloc(std::size_t size, std::size_t align);
    // Stores a copy of fn to run later; false (and Failed) when it cannot.
    template <class F>
    bool Record(bool tick, F&& fn) {
        using Fn = std::decay_t<F>;
        void* node = Alloc(sizeof(Node), alignof(Node));
        void* object = node ? Alloc(sizeof(Fn), alignof(Fn)) : nullptr;
        if (!object) return false;
        auto* n = new (node) Node{nullptr, tick, new (object) Fn(std::forward<F>(fn)),
                                  [](void* f, ContextImpl& c) { (*static_cast<Fn*>(f))(c); },
                                  [](void* f) { static_cast<Fn*>(f)->~Fn(); }};
        (m_last ? m_last->next : m_first) = n;
        m_last = n;
        ++m_count;
        return true;
    }
    // Runs the commands in order; clock counts the ticking ones.
    void Replay(ContextImpl& c, std::atomic<std::uint64_t>& clock) const;
    // Destroys the commands and gives the blocks back.
    void Clear();
    UINT Count() const { return m_count; }
    // Something could not be stored since the last Clear.
    bool Failed() const { return m_failed; }

    struct Block;

private:
    struct Node {
        Node* next;
        bool tick;
        void* object;
        void (*run)(void*, ContextImpl&);
        void (*destroy)(void*);
    };
    Block* m_blocks = nullptr;  // newest first
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    UINT m_count = 0;
    bool m_failed = false;
};

constexpr UINT kStages = UINT(Stage::Count);

struct VertexBinding {
    ID3D11Buffer* buffer = nullptr;
    UINT stride = 0, offset = 0;
};

// What a context has bound; every pointer holds a reference. Stages as
// d3d11shim::Stage: 0 vertex, 1 pixel, 2 compute, 3 hull, 4 domain, 5 geometry.
struct PipelineState {
    PipelineState() = default;
    PipelineState(const PipelineState&) = delete;
    PipelineState& operator=(const PipelineState&) = delete;
    ~PipelineState() { Clear(); }
    void Clear();
    void CopyFrom(const PipelineState& other);

    ID3D11ShaderResourceView* srv[kStages][D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
    // Per stage, past the highest slot bound since the last Clear: every
    // slot from there on is empty, so a draw's record reads no further.
    UINT srvEnd[kStages] = {};
    ID3D11Buffer* cb[kStages][D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT] = {};
    ID3D11SamplerState* sampler[kStages][D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT] = {};
    IUnknown* shader[kStages] = {};
    ID3D11UnorderedAccessView* uav[D3D11_1_UAV_SLOT_COUNT] = {};    // compute
    ID3D11UnorderedAccessView* omUav[D3D11_1_UAV_SLOT_COUNT] = {};  // pixel
    ID3D11RenderTargetView* rtv[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    ID3D11DepthStencilView* dsv = nullptr;
    ID3D11InputLayout* layout = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    VertexBinding vb[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    ID3D11Buffer* ib = nullptr;
    DXGI_FORMAT ibFormat = DXGI_FORMAT_UNKNOWN;
    UINT ibOffset = 0;
    ID3D11BlendState* blend = nullptr;
    float blendFactor[4] = {1, 1, 1, 1};
    UINT sampleMask = ~0u;
    ID3D11DepthStencilState* depthState = nullptr;
    UINT stencilRef = 0;
    ID3D11RasterizerState* raster = nullptr;
    UINT viewports = 0, scissors = 0;
    D3D11_VIEWPORT viewport[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    D3D11_RECT scissor[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
};

// Shared by the binding and draw sources (d3d11_context.cpp, d3d11_draw.cpp).
template <class T>
void Assign(T*& slot, T* value) {
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}
// Whether a resource is bound for writing (a read-only depth view is not).
bool BoundAsOutput(const PipelineState& s, const ID3D11Resource* r);
// The kit's hazard rule: a resource bound for writing cannot be read.
void UnbindReadsOf(PipelineState& s, const ID3D11Resource* r);
void SetShaderResources(ID3D11DeviceContext* self, UINT stage, UINT start, UINT count,
                        ID3D11ShaderResourceView* const* views);
void SetConstantBuffers(ID3D11DeviceContext* self, UINT stage, UINT start, UINT count, ID3D11Buffer* const* buffers);
// Where a buffer's unordered-access view starts, its bytes and one
// element's; false for texture views and ranges outside the buffer.
bool BufferViewRange(ID3D11UnorderedAccessView* view, std::uint64_t* first, std::uint64_t* size, UINT* element);
// One more write to a resource (null: nothing).
void CountWrite(ID3D11Resource* resource);
// A validation message on the device's info queue (debug devices only).
void Report(ID3D11Device* device, const std::string& text);

// The kinds of context: the kit's two, and the one that runs a batching
// immediate context's recording on the render thread.
enum class ContextKind { Immediate, Deferred, Batching, Runner };

class ContextImpl final : public ID3D11DeviceContext {
public:
    ContextImpl(ID3D11Device* device, ContextKind kind);
    ~ContextImpl() override;

    // The immediate context runs fn now; a deferred one applies it to its
    // own state and records it for the command list. tick: the command
    // advances the clock (query markers do not).
    //
    // On the GL back end the immediate context batches: it records as a
    // deferred one does, and its recording runs as one job of the render
    // thread (on its runner, whose state follows the same commands) when
    // something needs what the commands do (Drain): a present, a flush, a
    // map or query that reads results, a reader of bytes or records. A
    // draw then costs the caller no trip to the render thread.
    template <class F>
    void Run(bool tick, F&& fn) {
        if (!recording) {
            if (tick) ++clock;
            fn(*this);
            return;
        }
        // The recording context's own state follows, so later bindings see
        // the hazards; storage is left alone until the commands run.
        fn(*this);
        if (!batching) {
            recorded.Record(tick, std::forward<F>(fn));
            return;
        }
        std::unique_lock<std::mutex> lock(recordLock);
        if (recorded.Record(tick, fn)) return;
        // Out of memory for the recording: what is recorded runs, then this.
        lock.unlock();
        Drain();
        RunNow(tick, [&fn](ContextImpl& c) { fn(c); });
    }
    // Where the clock and flushes are counted: a runner's owner's.
    ContextImpl& Counters() { return owner ? *owner : *this; }
    // Runs a batching context's recording, in order, and waits for it;
    // nothing for the other kinds, or on the render thread (which is
    // already running it).
    void Drain();

    ID3D11Device* device;
    const bool deferred;            // the kit's deferred context
    ContextImpl* const runner;      // a batching context's: where its commands run
    const bool batching;            // an immediate context that records (above)
    const bool recording;           // commands change only the state here: deferred or batching
    ContextImpl* owner = nullptr;   // a runner's batching context: its clock and flushes
    PipelineState state;
    CommandArena recorded;
    std::mutex recordLock;  // a batching context's recording, scratch and drains
    // A recording context's open and recent write mappings: what a discard
    // handed out, until the list is finished or the batch runs
    // (d3d11_transfer.cpp). Cleared, never shrunk, between lists.
    struct Scratch {
        const ID3D11Resource* resource;
        UINT subresource;
        unsigned char* bytes;
        bool open;
    };
    std::vector<Scratch> scratch;
    // A batching context's discard bytes, apart from the recording: a map
    // may stay open over a drain.
    CommandArena mapped;
    // The batch copies into a dynamic resource: a no-overwrite map, which
    // otherwise writes in place at once, waits for it.
    std::atomic<bool> dynamicCopies{false};
    std::atomic<UINT> flushes{0};
    std::atomic<std::uint64_t> clock{0};  // ticks; one per command run

private:
    // Runs fn with the runner on the render thread now.
    void RunNow(bool tick, void (*fn)(void*, ContextImpl&), void* arg);
    template <class G>
    void RunNow(bool tick, G&& fn) {
        RunNow(tick, [](void* f, ContextImpl& c) { (*static_cast<std::remove_reference_t<G>*>(f))(c); }, &fn);
    }
};

}  // namespace d3d11shim::detail
