// Timestamp queries over the immediate context's virtual clock, or on the
// GL back end over the GPU's own.
#include <cstring>
#include <new>

#include "d3d11/d3d11_context.h"
#include "d3d11/d3d11_gl.h"

namespace d3d11shim {
namespace {

std::atomic<UINT> s_latency{0};
std::atomic<std::uint64_t> s_frequency{1000000};
std::atomic<bool> s_disjoint{false};

class QueryImpl final : public ID3D11Query {
public:
    QueryImpl(const D3D11_QUERY_DESC& d, detail::GlDevice* g) : ID3D11Query(ObjectType::Other), desc(d), gl(g) {}
    ~QueryImpl() override {
        if (glQuery) detail::GlReleaseQuery(*gl, glQuery);
    }
    D3D11_QUERY_DESC desc;
    detail::GlDevice* gl;  // the GL back end's device; null on the journal-only one
    // Written by the immediate context's thread only.
    bool ended = false;
    std::uint64_t stamp = 0;
    UINT readyAt = 0;     // immediate-context flush count at which the data is ready
    unsigned glQuery = 0;  // the GPU's timestamp, once ended on the GL back end
};

UINT DataSize(D3D11_QUERY q) {
    return q == D3D11_QUERY_TIMESTAMP ? UINT(sizeof(std::uint64_t)) : UINT(sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT));
}

}  // namespace

void SetQueryLatency(UINT flushes) { s_latency = flushes; }

void SetTimestampFrequency(std::uint64_t frequency, bool disjoint) {
    s_frequency = frequency;
    s_disjoint = disjoint;
}

}  // namespace d3d11shim

using d3d11shim::QueryImpl;
using d3d11shim::detail::ContextImpl;

HRESULT ID3D11Device::CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) {
    if (!desc) return E_INVALIDARG;
    if (query) *query = nullptr;
    if (HRESULT hr = d3d11shim::detail::Call("CreateQuery")) return hr;
    if ((desc->Query != D3D11_QUERY_TIMESTAMP && desc->Query != D3D11_QUERY_TIMESTAMP_DISJOINT) || desc->MiscFlags)
        return E_INVALIDARG;
    if (!query) return S_FALSE;
    *query = new (std::nothrow) QueryImpl(*desc, d3d11shim::detail::GlOf(this));
    return *query ? S_OK : E_OUTOFMEMORY;
}

UINT ID3D11Asynchronous::GetDataSize() const {
    return d3d11shim::DataSize(static_cast<const QueryImpl*>(this)->desc.Query);
}

void ID3D11Query::GetDesc(D3D11_QUERY_DESC* desc) const {
    if (desc) *desc = static_cast<const QueryImpl*>(this)->desc;
}

void ID3D11DeviceContext::Begin(ID3D11Asynchronous* query) {
    // Timestamps have no beginning; a disjoint query starts over.
    auto* q = static_cast<QueryImpl*>(query);
    if (!q || q->desc.Query == D3D11_QUERY_TIMESTAMP) return;
    d3d11shim::detail::Ref<QueryImpl> held(q);
    static_cast<ContextImpl*>(this)->Run(false, [held](ContextImpl& c) {
        if (!c.recording) held.Get()->ended = false;
    });
}

void ID3D11DeviceContext::End(ID3D11Asynchronous* query) {
    auto* q = static_cast<QueryImpl*>(query);
    if (!q) return;
    d3d11shim::detail::Ref<QueryImpl> held(q);
    static_cast<ContextImpl*>(this)->Run(false, [held](ContextImpl& c) {
        if (c.recording) return;
        QueryImpl* q = held.Get();
        if (q->gl && q->desc.Query == D3D11_QUERY_TIMESTAMP) q->glQuery = d3d11shim::detail::GlTimestamp(*q->gl, q->glQuery);
        q->stamp = c.Counters().clock;
        q->readyAt = c.Counters().flushes + d3d11shim::s_latency;
        q->ended = true;
    });
}

HRESULT ID3D11DeviceContext::GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags) {
    auto* self = static_cast<ContextImpl*>(this);
    auto* q = static_cast<QueryImpl*>(query);
    if (!q || self->deferred) return DXGI_ERROR_INVALID_CALL;
    // The query's end, and what its data waits for, may still be in the batch.
    self->Drain();
    if (!q->ended) return DXGI_ERROR_INVALID_CALL;
    if (flags & ~UINT(D3D11_ASYNC_GETDATA_DONOTFLUSH)) return E_INVALIDARG;
    if (data && size != d3d11shim::DataSize(q->desc.Query)) return E_INVALIDARG;
    if (self->flushes < q->readyAt) return S_FALSE;
    std::uint64_t stamp = q->stamp;
    if (q->glQuery && !d3d11shim::detail::GlTimestampValue(*q->gl, q->glQuery, &stamp)) return S_FALSE;
    if (!data) return S_OK;
    if (q->desc.Query == D3D11_QUERY_TIMESTAMP) {
        std::memcpy(data, &stamp, sizeof(stamp));
    } else {
        // The GPU's clock counts nanoseconds and never jumps.
        const D3D11_QUERY_DATA_TIMESTAMP_DISJOINT d =
            q->gl ? D3D11_QUERY_DATA_TIMESTAMP_DISJOINT{d3d11shim::detail::kGlTimestampFrequency, 0}
                  : D3D11_QUERY_DATA_TIMESTAMP_DISJOINT{d3d11shim::s_frequency.load(),
                                                        d3d11shim::s_disjoint.load() ? 1 : 0};
        std::memcpy(data, &d, sizeof(d));
    }
    return S_OK;
}
