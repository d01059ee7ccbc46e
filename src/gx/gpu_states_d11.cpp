// State-object caches: descriptions to ids over lock-free tables, the
// native objects created once by whichever thread inserts a description.
#include "gx/gpu_states_d11.h"

#include <atomic>
#include <cstring>

#include "gx/dxgi_common.h"
#include "gx/gpu_device_d11.h"
#include "tavik/core/log.h"

namespace tavik::gx {

namespace {

// Zero means no cap. GetSamplerId reads it on each request, possibly while another thread sets it,
// hence the atomic.
std::atomic<u32> s_maxAnisotropy{0};

GpuDeviceD11& Impl(GpuDevice& d) { return static_cast<GpuDeviceD11&>(d); }

// The entry of a description, created by the thread that inserts it. A
// creation that fails is published all the same (ready, null object), so a
// later request neither waits forever nor takes a null object for a state.
// Null when the table is full.
template <class K, class V, class Create>
ConcurrentlyCreated<V>* GetState(StateTable<K, V>& table, const K& key, Create&& create, s32* index) {
    // Insert gives true to the one thread that added the key, which then owns the creation. A key
    // already present gives false with the entry's index; a full table gives a negative index.
    if (table.Insert(key, *index)) {
        ConcurrentlyCreated<V>& item = table.At(*index);
        create(item.data);
        // Must come after create: a waiting thread reads the data as soon as it sees this flag.
        item.atomicReady = 1;
        return &item;
    }
    if (*index < 0) {
        if (DebuggerAttached())
            tqLogError("Assert",
                       "The pool size is too low, you're creating objects using garbage descriptors, or you need a "
                       "mutex-based backup plan...");
        tqAssertMsg(false, "index >= 0");
        return nullptr;
    }
    ConcurrentlyCreated<V>& item = table.At(*index);
    // The key can be found before its creator has finished. A create callback must therefore not
    // request its own key; the nesting here goes only from an engine-level table to a kit-level
    // one, which leaves no cycle of waits.
    item.atomicReady.WaitUntilSet(false);
    return &item;
}

void ReportCreation(HRESULT hr, const char* call) {
    tqLogError("GpuDevice", "%s failed: %s\n", call, HResultText(hr));
    if (!tqVerifyMsg(hr == S_OK, "((HRESULT)0L) == hr") && DebuggerAttached()) tqLogError("Assert", "%s", call);
}

// Reduces a native creation to a pointer. A success code that comes without an object counts as a
// failure and is reported as E_FAIL, so callers need only test for null.
template <class T, class Desc, class Fn>
T* CreateNative(Fn&& fn, const Desc& desc, const char* call) {
    T* out = nullptr;
    const HRESULT hr = fn(&desc, &out);
    if (FAILED(hr) || !out) {
        ReportCreation(FAILED(hr) ? hr : E_FAIL, call);
        return nullptr;
    }
    return out;
}

// Red is bit 0, as in D3D11_COLOR_WRITE_ENABLE: red, green and blue without alpha give 1 + 2 + 4 =
// 7, all four give 15.
u32 WriteMask(bool r, bool g, bool b, bool a) { return u32(r) | u32(g) << 1 | u32(b) << 2 | u32(a) << 3; }

// BlendToD3D turns 11 and 12 into 14 and 15, D3D11_BLEND_BLEND_FACTOR and its inverse, which read
// the constant blend factor.
bool UsesFactor(u32 f) { return f == 11 || f == 12; }

template <class Config>
bool ConfigUsesFactor(const Config& c) {
    // The alpha factors count only with separateAlpha, because FillTarget ignores them otherwise.
    return c.blendEnable && (UsesFactor(c.src) || UsesFactor(c.dest) ||
                             (c.separateAlpha && (UsesFactor(c.srcAlpha) || UsesFactor(c.destAlpha))));
}

// One render target's entry from an engine configuration.
template <class Config>
void FillTarget(D3D11_RENDER_TARGET_BLEND_DESC& t, const Config& c) {
    // Writes the blend fields only. RenderTargetWriteMask stays as it was, so the caller has to
    // set it.
    tqAssertMsg(c.blendEnable || !c.separateAlpha, "bs.configs[i].blendEnable || !bs.configs[i].separateAlpha");
    if (!c.blendEnable) {
        t.BlendEnable = 0;
        t.SrcBlend = D3D11_BLEND_ONE;
        t.DestBlend = D3D11_BLEND_ZERO;
        t.BlendOp = D3D11_BLEND_OP_ADD;
        t.SrcBlendAlpha = D3D11_BLEND(BlendAlphaToD3D(c.src));
        t.DestBlendAlpha = D3D11_BLEND(BlendAlphaToD3D(c.dest));
        t.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        return;
    }
    t.BlendEnable = 1;
    t.SrcBlend = D3D11_BLEND(BlendToD3D(c.src));
    t.DestBlend = D3D11_BLEND(BlendToD3D(c.dest));
    t.BlendOp = D3D11_BLEND_OP(c.op + 1);
    if (c.separateAlpha) {
        t.SrcBlendAlpha = D3D11_BLEND(BlendToD3D(c.srcAlpha));
        t.DestBlendAlpha = D3D11_BLEND(BlendToD3D(c.destAlpha));
        t.BlendOpAlpha = D3D11_BLEND_OP(c.opAlpha + 1);
    } else {
        // One factor pair serves colour and alpha here, and Direct3D takes no colour factor in the
        // alpha fields, so each factor is changed to its alpha form.
        t.SrcBlendAlpha = D3D11_BLEND(BlendAlphaToD3D(c.src));
        t.DestBlendAlpha = D3D11_BLEND(BlendAlphaToD3D(c.dest));
        t.BlendOpAlpha = t.BlendOp;
    }
}

// For slots past the last target when blending is independent. Clearing the entry also sets its
// write mask to 0, so nothing is written to that slot.
void DisabledTarget(D3D11_RENDER_TARGET_BLEND_DESC& t) {
    t = {};
    t.SrcBlend = t.SrcBlendAlpha = D3D11_BLEND_ONE;
    t.DestBlend = t.DestBlendAlpha = D3D11_BLEND_ZERO;
    t.BlendOp = t.BlendOpAlpha = D3D11_BLEND_OP_ADD;
}

// A mask of 0 counts as unset and becomes all samples, so a description cannot ask for no samples
// at all.
u32 SampleMask(u32 mask) { return mask ? mask : 0xFFFFFFFFu; }

}  // namespace

void SetMaxAnisotropyOption(u32 limit) { s_maxAnisotropy = limit; }
u32 GetMaxAnisotropyOption() { return s_maxAnisotropy; }

// The table jumps over 12 and 13, which D3D11_BLEND does not define: factor 10 gives 11, factor 11
// gives 14. A factor past the end gives 0, which is no D3D11_BLEND value.
u32 BlendToD3D(u32 factor) {
    static constexpr u32 kNative[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19};
    if (!tqVerifyMsg(factor < sizeof(kNative) / sizeof(kNative[0]), "false")) return 0;
    return kNative[factor];
}

// Swaps a colour factor for the alpha factor of the same source before the lookup. Factor 2
// (source colour) goes to 4, which the table turns into 5, D3D11_BLEND_SRC_ALPHA; 13 goes to 15
// and then 18, D3D11_BLEND_SRC1_ALPHA. The rest pass straight through.
u32 BlendAlphaToD3D(u32 factor) {
    switch (factor) {
        case 2:
            return BlendToD3D(4);
        case 3:
            return BlendToD3D(5);
        case 8:
            return BlendToD3D(6);
        case 9:
            return BlendToD3D(7);
        case 13:
            return BlendToD3D(15);
        case 14:
            return BlendToD3D(16);
        default:
            return BlendToD3D(factor);
    }
}

// ---------------------------------------------------------------------------
// Tables

void StateCachesD11::Init(Scope& scope) {
    m_nativeBlendTable.Init(scope, kBlendCapacity, kBlendCapacity * 3 / 2);
    m_blendTable.Init(scope, kBlendCapacity, kBlendCapacity * 3 / 2);
    m_samplerTable.Init(scope, kSamplerCapacity, kSamplerCapacity * 3 / 2);
    m_nativeDepthStencilTable.Init(scope, kDepthStencilCapacity, kDepthStencilCapacity * 3 / 2);
    m_depthStencilTable.Init(scope, kDepthStencilCapacity, kDepthStencilCapacity * 3 / 2);
    m_rasterTable.Init(scope, kRasterCapacity, kRasterCapacity * 3 / 2);
}

// Walks only the tables that own native references. Entries of m_nativeBlendTable and
// m_nativeDepthStencilTable borrow their pointers from the kit-level tables, so releasing them too
// would drop a reference twice. The borrowed pointers are not cleared, so blend and depth-stencil
// ids must not be used after this call.
void StateCachesD11::Release() {
    auto release = [](auto*& object) {
        if (object) object->Release();
        object = nullptr;
    };
    m_blendTable.ForEach([&](const auto&, auto& v) { release(v.data); });
    m_samplerTable.ForEach([&](const auto&, auto& v) { release(v.data); });
    m_depthStencilTable.ForEach([&](const auto&, auto& v) { release(v.data); });
    m_rasterTable.ForEach([&](const auto&, auto& v) {
        for (auto*& s : v.data.states) release(s);
    });
}

// ---------------------------------------------------------------------------
// Ids

u32 GpuDeviceD11::GetBlendId(const GxD3D11_BLEND_DESC& key) {
    // The whole key picks the id; only when it is new is its description alone looked up for the
    // native object. Two keys that differ just in sample mask get two ids over one
    // ID3D11BlendState. A description the device refuses keeps its entry, so later requests get 0
    // without a second attempt.
    s32 index = -1;
    auto* item = GetState(
        m_states.m_nativeBlendTable, key,
        [&](NativeBlend& out) {
            s32 nativeIndex = -1;
            auto* native = GetState(
                m_states.m_blendTable, key.desc,
                [&](ID3D11BlendState*& state) {
                    state = CreateNative<ID3D11BlendState>(
                        [&](const D3D11_BLEND_DESC* d, ID3D11BlendState** o) {
                            return m_device->CreateBlendState(d, o);
                        },
                        key.desc, "device->CreateBlendState(input, output)");
                },
                &nativeIndex);
            out.state = native ? native->data : nullptr;
            out.sampleMask = key.sampleMask;
            std::memcpy(out.blendFactor, key.blendFactor, sizeof(out.blendFactor));
        },
        &index);
    if (!item) return 0;
    tqAssertMsg(&m_states.m_nativeBlendTable.At(index) == item, "&m_nativeBlendTable.At(index).data == result");
    // Ids are index + 1, leaving 0 for failure: the last index, 126, gives 127, which still fits
    // seven bits.
    return item->data.state ? u32(index) + 1 : 0;
}

u32 GpuDeviceD11::GetDepthStencilId(const GxD3D11_DEPTH_STENCIL_DESC& key) {
    // Same two steps as GetBlendId. The stencil reference is part of the engine-level key, so each
    // new reference value uses up one of the 127 entries even though the native object is shared.
    s32 index = -1;
    auto* item = GetState(
        m_states.m_nativeDepthStencilTable, key,
        [&](NativeDepthStencil& out) {
            s32 nativeIndex = -1;
            auto* native = GetState(
                m_states.m_depthStencilTable, key.desc,
                [&](ID3D11DepthStencilState*& state) {
                    state = CreateNative<ID3D11DepthStencilState>(
                        [&](const D3D11_DEPTH_STENCIL_DESC* d, ID3D11DepthStencilState** o) {
                            return m_device->CreateDepthStencilState(d, o);
                        },
                        key.desc, "device->CreateDepthStencilState(input, output)");
                },
                &nativeIndex);
            out.state = native ? native->data : nullptr;
            out.stencilRef = key.stencilRef;
            out.depthBoundsMin = key.depthBoundsMin;
            out.depthBoundsMax = key.depthBoundsMax;
        },
        &index);
    if (!item) return 0;
    tqAssertMsg(&m_states.m_nativeDepthStencilTable.At(index) == item,
                "&m_nativeDepthStencilTable.At(index).data == result");
    return item->data.state ? u32(index) + 1 : 0;
}

u32 GpuDeviceD11::GetRasterId(const RasterDesc& r) {
    D3D11_RASTERIZER_DESC desc;
    // The key is compared byte for byte, so no field may be left unset. The zeros also turn
    // scissor and multisampling off, the base from which the four variants are made.
    std::memset(&desc, 0, sizeof(desc));
    tqAssertMsg(r.fill != FillMode::Point, "t != FillMode::Point");
    desc.FillMode = r.fill == FillMode::Wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    switch (r.cull) {
        case CullMode::Back:
            desc.CullMode = D3D11_CULL_BACK;
            break;
        case CullMode::Front:
            desc.CullMode = D3D11_CULL_FRONT;
            break;
        case CullMode::None:
            desc.CullMode = D3D11_CULL_NONE;
            break;
        default:
            tqAssertMsg(false, "false");
            desc.CullMode = D3D11_CULL_NONE;
    }
    // Truncation of a float outside int's range is undefined: clamp first.
    const float bias = r.depthBias != r.depthBias ? 0.0f : r.depthBias;
    // NaN has become 0 above. 2147483520 is the largest float below 2^31, so anything from there
    // up is set to the int maximum; a bias of 2.75 is cut to 2.
    desc.DepthBias = bias >= 2147483520.0f ? 2147483647 : bias <= -2147483648.0f ? int(-2147483647 - 1) : int(bias);
    desc.SlopeScaledDepthBias = r.slopeScaledDepthBias;
    desc.DepthBiasClamp = r.depthBiasClamp;
    // Counter-clockwise triangles are front faces, so CullMode::Back drops the clockwise ones.
    desc.FrontCounterClockwise = 1;
    desc.DepthClipEnable = 1;
    s32 index = -1;
    auto* item = GetState(
        m_states.m_rasterTable, desc,
        [&](NativeRaster& out) {
            tqAssertMsg(desc.ScissorEnable == 0, "desc.ScissorEnable == 0");
            tqAssertMsg(desc.MultisampleEnable == 0, "desc.MultisampleEnable == 0");
            D3D11_RASTERIZER_DESC d = desc;
            auto make = [&](const char* call) {
                return CreateNative<ID3D11RasterizerState>(
                    [&](const D3D11_RASTERIZER_DESC* in, ID3D11RasterizerState** o) {
                        return m_device->CreateRasterizerState(in, o);
                    },
                    d, call);
            };
            // One flag changes per step on the copy d, hence the order 0, 1, 3, 2. The key desc
            // keeps both flags at 0, so one entry covers all four variants.
            out.states[0] = make("device->CreateRasterizerState(&desc, s0m0)");
            d.ScissorEnable = 1;
            out.states[1] = make("device->CreateRasterizerState(&desc, s1m0)");
            d.MultisampleEnable = 1;
            out.states[3] = make("device->CreateRasterizerState(&desc, s1m1)");
            d.ScissorEnable = 0;
            out.states[2] = make("device->CreateRasterizerState(&desc, s0m1)");
        },
        &index);
    if (!item) return 0;
    tqAssertMsg(index >= 0 && index < s32(StateCachesD11::kRasterCapacity), "i >= 0 && i<(int)capacity");
    tqAssertMsg(&m_states.m_rasterTable.At(index) == item, "&m_rasterTable.At(index).data == result");
    // The id stands for all four variants, so one missing refuses it. Those that were made stay in
    // the table until Release.
    for (ID3D11RasterizerState* s : item->data.states)
        if (!s) return 0;
    return u32(index) + 1;
}

u16 GpuDeviceD11::GetSamplerId(const SamplerDesc& s) {
    D3D11_SAMPLER_DESC desc;
    // Fields set only under a condition below rely on these zeros: an unused border colour stays
    // 0, so samplers that differ only there share an entry.
    std::memset(&desc, 0, sizeof(desc));
    // Filter values are bit sums: 1 for linear mip, 4 for linear magnification, 0x10 for linear
    // minification, 0x80 for comparison. Linear min and mag with mip filter 2 give 0x14 + 1 =
    // 0x15, and 0x95 with a comparison.
    const u32 m = s.mipFilter == 2 ? 1 : 0;
    using namespace SamplerFilter;
    u32 filter = 0;
    if (s.minFilter == Point && s.magFilter == Point) {
        filter = 0x00 + m;
    } else if (s.minFilter == Point && s.magFilter == Linear) {
        filter = 0x04 + m;
    } else if (s.minFilter == Linear && s.magFilter == Point) {
        filter = 0x10 + m;
    } else if (s.minFilter == Linear && s.magFilter == Linear) {
        filter = 0x14 + m;
    } else if ((s.minFilter == Point || s.minFilter == Linear) && s.magFilter == Aniso) {
        tqLogWarn("Todo", "If min or mag are Aniso, they both must be\n");
        // D3D11_FILTER_ANISOTROPIC covers both directions, so anisotropy asked for on one side is
        // applied to both and the mip choice in m drops out.
        filter = 0x55;
    } else if (s.minFilter == Aniso && (s.magFilter == Linear || s.magFilter == Aniso)) {
        filter = 0x55;
    } else if (s.minFilter == Aniso) {
        tqLogWarn("Todo", "If min or mag are Aniso, they both should be\n");
        filter = 0x55;
    } else {
        tqAssertMsg(false, "false");
    }
    if (s.comparison) filter += 0x80;
    desc.Filter = D3D11_FILTER(filter);
    desc.AddressU = D3D11_TEXTURE_ADDRESS_MODE(s.addressU + 1);
    desc.AddressV = D3D11_TEXTURE_ADDRESS_MODE(s.addressV + 1);
    desc.AddressW = D3D11_TEXTURE_ADDRESS_MODE(s.addressW + 1);
    const u32 limit = GetMaxAnisotropyOption();
    // With a limit of 4, a request of 16 becomes 4 and one of 2 stays 2. The capped value is part
    // of the key, so changing the limit affects later requests and not ids already handed out.
    desc.MaxAnisotropy = limit && s.maxAnisotropy > limit ? limit : s.maxAnisotropy;
    desc.ComparisonFunc = D3D11_COMPARISON_FUNC(s.comparison + 1);
    // Engine mode 3 becomes 4, D3D11_TEXTURE_ADDRESS_BORDER, the one mode that reads the border
    // colour.
    if (s.addressU == 3 || s.addressV == 3 || s.addressW == 3)
        std::memcpy(desc.BorderColor, s.borderColor, sizeof(desc.BorderColor));
    // Without a mip filter MinLOD and MaxLOD both stay 0, which pins sampling to the top level.
    // Otherwise a maxLod of 255 stands for no upper limit.
    if (s.mipFilter != 0) {
        desc.MinLOD = s.minLod;
        desc.MaxLOD = s.maxLod == 255 ? D3D11_FLOAT32_MAX : float(s.maxLod);
        desc.MipLODBias = s.mipLodBias;
    }
    s32 index = -1;
    auto* item = GetState(
        m_states.m_samplerTable, desc,
        [&](ID3D11SamplerState*& state) {
            state = CreateNative<ID3D11SamplerState>(
                [&](const D3D11_SAMPLER_DESC* d, ID3D11SamplerState** o) { return m_device->CreateSamplerState(d, o); },
                desc, "device->CreateSamplerState(input, output)");
        },
        &index);
    if (!item) return 0;
    tqAssertMsg(index >= 0 && index < s32(StateCachesD11::kSamplerCapacity), "i >= 0 && i<(int)capacity");
    tqAssertMsg(&m_states.m_samplerTable.At(index) == item, "&m_samplerTable.At(index).data == result");
    tqAssertMsg(index >= 0 && index < 0xFFFF, "index >= 0 && index < 0xFFFF");
    return item->data ? u16(index + 1) : 0;
}

// ---------------------------------------------------------------------------
// Readers: 0, an id past the table or an entry not ready give nothing

template <class K, class V>
static const V* ReadyEntry(const StateTable<K, V>& table, u32 id) {
    // Ids are index + 1, so 1 reads entry 0 and an id equal to Capacity() reads the last. Testing
    // the flag without waiting is enough, because GetState returns to a requester only once the
    // flag is set.
    if (!tqVerifyMsg(id != 0, "id != 0") || !tqVerifyMsg(id <= table.Capacity(), "i >= 0 && i<(int)capacity"))
        return nullptr;
    const ConcurrentlyCreated<V>& item = table.At(s32(id) - 1);
    if (!tqVerifyMsg(int(item.atomicReady) != 0, "item.atomicReady != 0")) return nullptr;
    return &item.data;
}

const NativeBlend* GpuDeviceD11::GetBlend(u32 id) const { return ReadyEntry(m_states.m_nativeBlendTable, id); }
const NativeDepthStencil* GpuDeviceD11::GetDepthStencil(u32 id) const {
    return ReadyEntry(m_states.m_nativeDepthStencilTable, id);
}
const NativeRaster* GpuDeviceD11::GetRaster(u32 id) const { return ReadyEntry(m_states.m_rasterTable, id); }
ID3D11SamplerState* GpuDeviceD11::GetSampler(u32 id) const {
    ID3D11SamplerState* const* s = ReadyEntry(m_states.m_samplerTable, id);
    return s ? *s : nullptr;
}

// ---------------------------------------------------------------------------
// Engine descriptions

u32 StateDb::GetStateId(GpuDevice& device, const BlendDesc& bs) {
    tqAssertMsg(bs.blendEnable || !bs.separateAlpha, "bs.blendEnable || !bs.separateAlpha");
    GxD3D11_BLEND_DESC key;
    // The key is hashed as raw bytes, including the padding after the 8-bit write mask, so it has
    // to start from zeros.
    std::memset(&key, 0, sizeof(key));
    key.desc.AlphaToCoverageEnable = bs.alphaToCoverage;
    const u32 mask = WriteMask(bs.writeR, bs.writeG, bs.writeB, bs.writeA);
    key.desc.RenderTarget[0].RenderTargetWriteMask = u8(mask);
    key.sampleMask = SampleMask(bs.sampleMask);
    // Nothing blended: one shared entry whatever the factors say.
    if (!bs.blendEnable && mask == 15 && !bs.alphaToCoverage) return Impl(device).GetBlendId(key);
    FillTarget(key.desc.RenderTarget[0], bs);
    // Copied only when a factor reads it: descriptions that differ just in an unused blendFactor
    // get the same id.
    if (ConfigUsesFactor(bs)) std::memcpy(key.blendFactor, bs.blendFactor, sizeof(key.blendFactor));
    return Impl(device).GetBlendId(key);
}

u32 StateDb::GetStateId(GpuDevice& device, const MultiBlendDesc& bs) {
    const u32 n = bs.numTargets;
    // The count also bounds the eight-entry arrays below; 0 or more than 8 ends here with id 0.
    if (!tqVerifyMsg(n > 0 && n <= 8, "bs.numTargets > 0 && bs.numTargets <= 8")) return 0;
    GxD3D11_BLEND_DESC key;
    std::memset(&key, 0, sizeof(key));
    key.desc.AlphaToCoverageEnable = bs.alphaToCoverage;
    u32 masks[8];
    bool anyBlend = false, allMasks = true;
    for (u32 i = 0; i < n; ++i) {
        masks[i] = WriteMask(bs.write[i][0], bs.write[i][1], bs.write[i][2], bs.write[i][3]);
        key.desc.RenderTarget[i].RenderTargetWriteMask = u8(masks[i]);
        anyBlend |= bs.configs[i].blendEnable;
        allMasks &= masks[i] == 15;
    }
    key.sampleMask = SampleMask(bs.sampleMask);
    // Same shortcut as for a single description; with one target the key is byte for byte the one
    // built there.
    if (!anyBlend && allMasks && !bs.alphaToCoverage) return Impl(device).GetBlendId(key);

    // Direct3D applies entry 0 to all targets unless IndependentBlendEnable is set, so when
    // something blends, one difference from target 0 turns it on. With target 0 blended and target
    // 1 not, entries 0 and 1 are filled and entries 2 to 7 disabled.
    bool independent = false;
    if (anyBlend && n > 1) {
        for (u32 i = 1; i < n && !independent; ++i) {
            const TargetBlendConfig& a = bs.configs[0];
            const TargetBlendConfig& b = bs.configs[i];
            independent = a.blendEnable != b.blendEnable || a.separateAlpha != b.separateAlpha || a.src != b.src ||
                          a.dest != b.dest || a.op != b.op || a.srcAlpha != b.srcAlpha || a.destAlpha != b.destAlpha ||
                          a.opAlpha != b.opAlpha || masks[i] != masks[0];
        }
    }
    key.desc.IndependentBlendEnable = independent;
    const u32 filled = independent ? n : 1;
    for (u32 i = 0; i < filled; ++i) FillTarget(key.desc.RenderTarget[i], bs.configs[i]);
    if (independent)
        for (u32 i = n; i < 8; ++i) DisabledTarget(key.desc.RenderTarget[i]);
    // The key has one factor for all targets, so the first configuration that reads it settles the
    // copy.
    for (u32 i = 0; i < n; ++i)
        if (ConfigUsesFactor(bs.configs[i])) {
            std::memcpy(key.blendFactor, bs.blendFactor, sizeof(key.blendFactor));
            break;
        }
    return Impl(device).GetBlendId(key);
}

u32 StateDb::GetRasterId(GpuDevice& device, const RasterDesc& desc) { return Impl(device).GetRasterId(desc); }
u16 StateDb::GetSamplerId(GpuDevice& device, const SamplerDesc& desc) { return Impl(device).GetSamplerId(desc); }

// Reads the answer back from the native object's description. Without IndependentBlendEnable entry
// 0 speaks for all targets, so only that one is tested. Id 0 and a missing state answer false.
bool StateDb::BlendsAnyTarget(GpuDevice& device, u32 blendId) {
    if (blendId == 0) return false;
    const NativeBlend* blend = Impl(device).GetBlend(blendId);
    if (!blend || !blend->state) return false;
    D3D11_BLEND_DESC desc;
    blend->state->GetDesc(&desc);
    const u32 targets = desc.IndependentBlendEnable ? 8 : 1;
    for (u32 i = 0; i < targets; ++i)
        if (desc.RenderTarget[i].BlendEnable) return true;
    return false;
}

}  // namespace tavik::gx
