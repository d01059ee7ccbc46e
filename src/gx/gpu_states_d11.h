#pragma once
// The device's state-object caches: lock-free tables keyed by the whole
// description, so equal descriptions share one native object and one id.
// Blend and depth-stencil states are cached twice: the engine-level key adds
// the dynamic values (blend factor, sample mask, stencil reference, depth
// bounds) and its entry points at the native object of the kit-level entry.
#include "d3d11/d3d11.h"
#include "tavik/core/hash_set.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/gpu_states.h"

namespace tavik {

// Keys with floats are still compared and hashed byte for byte: every
// builder zero-fills them first.
template <class K>
struct BytewiseHashSetKey {
    static u32 Hash(const K& k) { return Fnv32aBytes(&k, sizeof(K)); }
    static bool Equal(const K& a, const K& b) { return memcmp(&a, &b, sizeof(K)) == 0; }
};

namespace gx {

struct GxD3D11_BLEND_DESC {
    D3D11_BLEND_DESC desc;
    float blendFactor[4];
    u32 sampleMask;
};
struct GxD3D11_DEPTH_STENCIL_DESC {
    D3D11_DEPTH_STENCIL_DESC desc;
    u32 stencilRef;
    float depthBoundsMin;
    float depthBoundsMax;
};
static_assert(sizeof(D3D11_BLEND_DESC) == 8 + 8 * 32 && sizeof(GxD3D11_BLEND_DESC) == 264 + 20);
static_assert(sizeof(D3D11_DEPTH_STENCIL_DESC) == 52 && sizeof(GxD3D11_DEPTH_STENCIL_DESC) == 64);
static_assert(sizeof(D3D11_RASTERIZER_DESC) == 40 && sizeof(D3D11_SAMPLER_DESC) == 52);

// A value that the thread inserting its key creates; others wait for ready.
template <class V>
struct ConcurrentlyCreated {
    V data;
    Atomic atomicReady;
};

struct NativeBlend {
    ID3D11BlendState* state;  // the kit-level entry's; null when its creation failed
    u32 sampleMask;
    float blendFactor[4];
};
struct NativeDepthStencil {
    u32 stencilRef;
    float depthBoundsMin, depthBoundsMax;
    ID3D11DepthStencilState* state;
};
// [multisample * 2 + scissor]: [0] neither, [1] scissor, [2] multisample, [3] both.
struct NativeRaster {
    ID3D11RasterizerState* states[4];
};

}  // namespace gx

template <>
struct HashSetKey<gx::GxD3D11_BLEND_DESC> : BytewiseHashSetKey<gx::GxD3D11_BLEND_DESC> {};
template <>
struct HashSetKey<D3D11_BLEND_DESC> : BytewiseHashSetKey<D3D11_BLEND_DESC> {};
template <>
struct HashSetKey<D3D11_SAMPLER_DESC> : BytewiseHashSetKey<D3D11_SAMPLER_DESC> {};
template <>
struct HashSetKey<gx::GxD3D11_DEPTH_STENCIL_DESC> : BytewiseHashSetKey<gx::GxD3D11_DEPTH_STENCIL_DESC> {};
template <>
struct HashSetKey<D3D11_DEPTH_STENCIL_DESC> : BytewiseHashSetKey<D3D11_DEPTH_STENCIL_DESC> {};
template <>
struct HashSetKey<D3D11_RASTERIZER_DESC> : BytewiseHashSetKey<D3D11_RASTERIZER_DESC> {};

namespace gx {

template <class K, class V>
using StateTable = THashTableBase<K, ConcurrentlyCreated<V>, 1>;

// Capacities keep every id within its state-group field (blend and
// depth-stencil 7 bits, raster 12 bits) and every native kind within the
// kit's 4,096 objects (a raster entry holds four).
struct StateCachesD11 {
    static constexpr u32 kBlendCapacity = 127;
    static constexpr u32 kDepthStencilCapacity = 127;
    static constexpr u32 kSamplerCapacity = 128;
    static constexpr u32 kRasterCapacity = 1024;

    void Init(Scope& scope);
    // Every native object goes; the storage goes with the scope.
    void Release();

    StateTable<GxD3D11_BLEND_DESC, NativeBlend> m_nativeBlendTable;
    StateTable<D3D11_BLEND_DESC, ID3D11BlendState*> m_blendTable;
    StateTable<D3D11_SAMPLER_DESC, ID3D11SamplerState*> m_samplerTable;
    StateTable<GxD3D11_DEPTH_STENCIL_DESC, NativeDepthStencil> m_nativeDepthStencilTable;
    StateTable<D3D11_DEPTH_STENCIL_DESC, ID3D11DepthStencilState*> m_depthStencilTable;
    StateTable<D3D11_RASTERIZER_DESC, NativeRaster> m_rasterTable;
};

// The kit's blend factor of an engine factor, and of its alpha form.
u32 BlendToD3D(u32 factor);
u32 BlendAlphaToD3D(u32 factor);

}  // namespace gx

}  // namespace tavik
