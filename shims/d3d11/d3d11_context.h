#pragma once
// The stand-in's context record, shared by the context and query sources.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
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

// What a context has bound; every pointer holds a reference. Stages: 0 vertex, 1 pixel, 2 compute.
struct PipelineState {
    PipelineState() = default;
    PipelineState(const PipelineState&) = delete;
    PipelineState& operator=(const PipelineState&) = delete;
    ~PipelineState() { Clear(); }
    void Clear();
    void CopyFrom(const PipelineState& other);

    ID3D11ShaderResourceView* srv[3][D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
    ID3D11Buffer* cb[3][D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT] = {};
    ID3D11UnorderedAccessView* uav[D3D11_1_UAV_SLOT_COUNT] = {};
    ID3D11RenderTargetView* rtv[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    ID3D11DepthStencilView* dsv = nullptr;
};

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
