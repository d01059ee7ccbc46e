#pragma once
// The stand-in's context record, shared by the context and query sources.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

// Recorded objects, as many as a binding call takes.
template <class T>
std::vector<Ref<T>> Refs(UINT count, T* const* objects) {
    std::vector<Ref<T>> out;
    out.reserve(count);
    for (UINT i = 0; i < count; ++i) out.emplace_back(objects ? objects[i] : nullptr);
    return out;
}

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

class ContextImpl final : public ID3D11DeviceContext {
public:
    struct Command {
        bool tick;  // advances the clock (query markers do not)
        std::function<void(ContextImpl&)> fn;
    };

    ContextImpl(ID3D11Device* device, bool deferred);
    ~ContextImpl() override;

    // The immediate context runs fn now; a deferred one applies it to its
    // own state and records it for the command list.
    void Run(bool tick, std::function<void(ContextImpl&)> fn);

    ID3D11Device* device;
    const bool deferred;
    PipelineState state;
    std::vector<Command> recorded;
    // A deferred context's open and recent write mappings: what a discard
    // handed out, until the list is finished (d3d11_transfer.cpp).
    struct Scratch {
        std::shared_ptr<std::vector<unsigned char>> bytes;
        bool open = false;
    };
    std::map<std::pair<const ID3D11Resource*, UINT>, Scratch> scratch;
    std::atomic<UINT> flushes{0};
    std::atomic<std::uint64_t> clock{0};  // ticks; one per command run
};

}  // namespace d3d11shim::detail
