// The stand-in's immutable state objects. As the kit does, a device hands
// out one object per distinct description and refuses the 4,097th live one
// of a kind.
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#include "d3d11/d3d11.h"
#include "d3d11/d3d11_resources.h"

namespace d3d11shim {
namespace {

// Counted for each device separately, and for each kind, as every kind has its own registry.
constexpr std::size_t kMaxUniqueStates = 4096;

// One kind's live objects: keyed by device and description bytes, holding
// no reference (an object leaves when its last reference goes).
struct StateRegistry {
    // Guards both maps. Create holds it from lookup to insertion, and a dying object takes it to
    // remove itself.
    std::mutex lock;
    std::map<std::pair<const ID3D11Device*, std::string>, IUnknown*> objects;
    // How many entries of objects belong to each device. The two maps must change together, or the
    // limit is measured wrongly.
    std::map<const ID3D11Device*, std::size_t> counts;
};

template <class Interface, class Desc>
class StateImpl final : public Interface {
public:
    StateImpl(StateRegistry& r, const ID3D11Device* d, const Desc& desc)
        : Interface(ObjectType::State), registry(r), device(d), desc(desc) {}
    // Runs once the last reference has gone. Create may already have given this description's slot
    // to a new object, so the entry is removed only if it still points here; otherwise the newer
    // object would drop out of the registry.
    ~StateImpl() override {
        std::lock_guard<std::mutex> hold(registry.lock);
        auto it = registry.objects.find(Key(device, desc));
        if (it != registry.objects.end() && it->second == this) {
            registry.objects.erase(it);
            // A device without live objects of this kind leaves no entry behind.
            if (--registry.counts[device] == 0) registry.counts.erase(device);
        }
    }
    // The length is given explicitly, so zero bytes inside the description count as well. Equality
    // is bytewise: 0.0f and -0.0f in a field make two different keys.
    static std::pair<const ID3D11Device*, std::string> Key(const ID3D11Device* d, const Desc& desc) {
        return {d, std::string(reinterpret_cast<const char*>(&desc), sizeof(desc))};
    }
    StateRegistry& registry;
    const ID3D11Device* device;
    // Const because the destructor rebuilds the key from it; a changed description would no longer
    // find its own entry.
    const Desc desc;
};

// The shared body of the four state calls. The caller has already judged the description and
// passes the verdict as valid. A null out asks only for validation and yields S_FALSE.
template <class Interface, class Desc>
HRESULT Create(StateRegistry& registry, ID3D11Device* device, const char* call, const Desc* desc, bool valid,
               Interface** out) {
    if (!desc || !valid) {
        detail::Note(device, call, E_INVALIDARG);
        return E_INVALIDARG;
    }
    if (HRESULT hr = detail::Call(call)) {
        detail::Note(device, call, hr);
        return hr;
    }
    using Impl = StateImpl<Interface, Desc>;
    // Held to the end, so two threads asking for the same new description can't both insert an
    // object.
    std::lock_guard<std::mutex> hold(registry.lock);
    const auto key = Impl::Key(device, *desc);
    auto it = registry.objects.find(key);
    if (it != registry.objects.end()) {
        // The map holds no reference, so the object found may just have lost its last one. Its
        // memory is still there to ask, because its destructor must wait for the lock held here
        // before it can finish.
        if (it->second->TryAddRef()) {
            if (out)
                *out = static_cast<Impl*>(it->second);
            else
                it->second->Release();
            return out ? S_OK : S_FALSE;
        }
        // Going away on another thread: its slot is taken over now.
        registry.objects.erase(it);
        --registry.counts[device];
    }
    if (!out) return S_FALSE;
    // Checked only when a new object is needed: at the limit, a description that already has a
    // live object still gets it.
    if (registry.counts[device] >= kMaxUniqueStates) {
        detail::Note(device, call, E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    auto* made = new (std::nothrow) Impl(registry, device, *desc);
    if (!made) return E_OUTOFMEMORY;
    registry.objects[key] = made;
    ++registry.counts[device];
    *out = made;
    return S_OK;
}

bool InRange(UINT v, UINT lo, UINT hi) { return v >= lo && v <= hi; }
// The blend factors leave a gap in their numbering: 12 and 13 are refused.
bool IsBlend(UINT v) { return InRange(v, 1, 11) || InRange(v, 14, 19); }
// 0 is no comparison, so a description merely filled with zeros fails wherever this is asked.
bool IsComparison(UINT v) { return InRange(v, 1, 8); }
bool IsStencilOp(const D3D11_DEPTH_STENCILOP_DESC& o) {
    return InRange(o.StencilFailOp, 1, 8) && InRange(o.StencilDepthFailOp, 1, 8) && InRange(o.StencilPassOp, 1, 8) &&
           IsComparison(o.StencilFunc);
}

bool ValidBlend(const D3D11_BLEND_DESC& d) {
    // Without independent blending only the first target's settings count, so whatever the other
    // seven hold is not looked at.
    const UINT targets = d.IndependentBlendEnable ? 8 : 1;
    for (UINT i = 0; i < targets; ++i) {
        const D3D11_RENDER_TARGET_BLEND_DESC& t = d.RenderTarget[i];
        // The write mask applies even with blending off, so it is checked before disabled targets
        // are skipped. 0xF writes all four channels; 0x10 is refused.
        if (t.RenderTargetWriteMask > 0xF) return false;
        if (!t.BlendEnable) continue;
        if (!IsBlend(t.SrcBlend) || !IsBlend(t.DestBlend) || !InRange(t.BlendOp, 1, 5)) return false;
        if (!IsBlend(t.SrcBlendAlpha) || !IsBlend(t.DestBlendAlpha) || !InRange(t.BlendOpAlpha, 1, 5)) return false;
        // Colour factors are not allowed on alpha.
        for (UINT f : {UINT(t.SrcBlendAlpha), UINT(t.DestBlendAlpha)})
            if (f == D3D11_BLEND_SRC_COLOR || f == D3D11_BLEND_INV_SRC_COLOR || f == D3D11_BLEND_DEST_COLOR ||
                f == D3D11_BLEND_INV_DEST_COLOR || f == D3D11_BLEND_SRC1_COLOR || f == D3D11_BLEND_INV_SRC1_COLOR)
                return false;
    }
    return true;
}

// Functions and stencil operations must be valid even when the depth or stencil test is switched
// off.
bool ValidDepthStencil(const D3D11_DEPTH_STENCIL_DESC& d) {
    return d.DepthWriteMask <= 1 && IsComparison(d.DepthFunc) && IsStencilOp(d.FrontFace) && IsStencilOp(d.BackFace);
}

bool ValidRasterizer(const D3D11_RASTERIZER_DESC& d) {
    // A float that differs from itself is NaN, which is how the two bias values are tested.
    return InRange(d.FillMode, 2, 3) && InRange(d.CullMode, 1, 3) && d.DepthBiasClamp == d.DepthBiasClamp &&
           d.SlopeScaledDepthBias == d.SlopeScaledDepthBias;
}

bool ValidSampler(const D3D11_SAMPLER_DESC& d) {
    // Bit 0x80 marks a comparison filter. It is taken off so that both sorts go through the same
    // test.
    const UINT f = d.Filter & ~0x80u;
    // Besides anisotropic 0x55, only the bits 0x01, 0x04 and 0x10 may be set, one each for linear
    // mip, mag and min filtering. So 0x95 passes as 0x15 with comparison, while 0x02 is refused.
    const bool knownFilter = f == 0x55 || (f <= 0x15 && (f & ~0x15u) == 0);
    if (!knownFilter || (d.Filter & ~0xFFu)) return false;
    for (UINT a : {UINT(d.AddressU), UINT(d.AddressV), UINT(d.AddressW)})
        if (!InRange(a, 1, 5)) return false;
    if (f == 0x55 && !InRange(d.MaxAnisotropy, 1, D3D11_REQ_MAXANISOTROPY)) return false;
    if ((d.Filter & 0x80u) && !IsComparison(d.ComparisonFunc)) return false;
    // NaN is refused on either end; equal limits are fine and pin sampling to one level.
    if (!(d.MinLOD == d.MinLOD) || !(d.MaxLOD == d.MaxLOD) || d.MinLOD > d.MaxLOD) return false;
    // NaN needs no test of its own here, since it fails both comparisons.
    return d.MipLODBias >= -16.0f && d.MipLODBias <= 15.99f;
}

// One registry for each kind, so equal bytes of two kinds never meet under one key. The state
// objects keep references to these.
StateRegistry s_blend, s_depthStencil, s_rasterizer, s_sampler;

}  // namespace
}  // namespace d3d11shim

template <class Desc>
void ID3D11StateT<Desc>::GetDesc(Desc* desc) const {
    if (!desc) return;
    // Every state object is a StateImpl; reach its description through the
    // common layout of the four kinds.
    if constexpr (std::is_same_v<Desc, D3D11_BLEND_DESC>)
        *desc = static_cast<const d3d11shim::StateImpl<ID3D11BlendState, Desc>*>(this)->desc;
    else if constexpr (std::is_same_v<Desc, D3D11_DEPTH_STENCIL_DESC>)
        *desc = static_cast<const d3d11shim::StateImpl<ID3D11DepthStencilState, Desc>*>(this)->desc;
    else if constexpr (std::is_same_v<Desc, D3D11_RASTERIZER_DESC>)
        *desc = static_cast<const d3d11shim::StateImpl<ID3D11RasterizerState, Desc>*>(this)->desc;
    else
        *desc = static_cast<const d3d11shim::StateImpl<ID3D11SamplerState, Desc>*>(this)->desc;
}
// GetDesc's body is in this source file, so each kind has to be instantiated here. A new kind
// needs a branch of its own above too, as the last one takes everything else for a sampler.
template class ID3D11StateT<D3D11_BLEND_DESC>;
template class ID3D11StateT<D3D11_DEPTH_STENCIL_DESC>;
template class ID3D11StateT<D3D11_RASTERIZER_DESC>;
template class ID3D11StateT<D3D11_SAMPLER_DESC>;

// The null test comes before the validator, which dereferences the description; Create then
// answers null with E_INVALIDARG. The three calls below work the same way.
HRESULT ID3D11Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
    return d3d11shim::Create(d3d11shim::s_blend, this, "CreateBlendState", desc, desc && d3d11shim::ValidBlend(*desc),
                             state);
}

HRESULT ID3D11Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) {
    return d3d11shim::Create(d3d11shim::s_depthStencil, this, "CreateDepthStencilState", desc,
                             desc && d3d11shim::ValidDepthStencil(*desc), state);
}

HRESULT ID3D11Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
    return d3d11shim::Create(d3d11shim::s_rasterizer, this, "CreateRasterizerState", desc,
                             desc && d3d11shim::ValidRasterizer(*desc), state);
}

HRESULT ID3D11Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
    return d3d11shim::Create(d3d11shim::s_sampler, this, "CreateSamplerState", desc,
                             desc && d3d11shim::ValidSampler(*desc), state);
}
