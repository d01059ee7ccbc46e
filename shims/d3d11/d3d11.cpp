#include "d3d11/d3d11.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "d3d11/d3d11_gl.h"
#include "d3d11/d3d11_resources.h"
#include "tavik/core/log.h"

namespace {

using d3d11shim::ObjectType;
using d3d11shim::detail::BufferImpl;
using d3d11shim::detail::kAllBindFlags;
using d3d11shim::detail::kMaxResourceBytes;
using d3d11shim::detail::ShaderResourceViewImpl;
using d3d11shim::detail::Storage;
using d3d11shim::detail::TextureImpl;
using d3d11shim::detail::UnorderedAccessViewImpl;
using d3d11shim::detail::UsageAllowed;
using d3d11shim::detail::ViewRange;

// One counter per object type, raised and lowered by the IUnknown constructor and destructor and
// shared by all devices.
std::atomic<long> s_liveObjects[UINT(ObjectType::Count)];
// Guards s_lastRequest, which device creation writes and LastRequestedLevels copies.
std::mutex s_requestLock;
std::vector<D3D_FEATURE_LEVEL> s_lastRequest;

// Creation flags outside this mask make D3D11CreateDeviceAndSwapChain return E_INVALIDARG.
constexpr UINT kAllCreateFlags =
    D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_DEBUG | D3D11_CREATE_DEVICE_BGRA_SUPPORT;
constexpr UINT kAllCpuFlags = D3D11_CPU_ACCESS_WRITE | D3D11_CPU_ACCESS_READ;
// Tried in this order when the caller passes no level list. 11_1 is absent, so a caller that wants
// it must ask for it by name, even on an adapter that has it.
constexpr D3D_FEATURE_LEVEL kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                                D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};

bool IsSwapChainFormat(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
           format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_R16G16B16A16_FLOAT ||
           format == DXGI_FORMAT_R10G10B10A2_UNORM;
}

// Structured and raw buffers, as the kit allows them.
bool BufferMiscAllowed(const D3D11_BUFFER_DESC& d) {
    constexpr UINT known = D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS | D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS |
                           D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    // An unknown flag is refused rather than ignored, so a caller relying on an unsupported
    // feature notices at creation.
    if (d.MiscFlags & ~known) return false;
    const bool structured = (d.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0;
    const bool raw = (d.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS) != 0;
    if (structured && raw) return false;
    // The stride must be a non-zero multiple of 4, at most 2048, and divide the buffer exactly:
    // stride 12 fits 120 bytes, but 100 bytes leave 4 over and are refused. The zero test comes
    // first because the later remainder divides by the stride.
    if (structured) {
        if (d.StructureByteStride == 0 || d.StructureByteStride > 2048 || (d.StructureByteStride % 4) ||
            (d.ByteWidth % d.StructureByteStride))
            return false;
        if (d.BindFlags & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER))
            return false;
    }
    // A raw buffer is reached through views, so it needs at least one of the two bind flags that
    // permit one.
    if (raw && !(d.BindFlags & (D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS))) return false;
    return true;
}

// The message store of a debug device. The lock covers the break settings and the messages, since
// Note and Report may append while another thread reads.
class InfoQueueImpl final : public ID3D11InfoQueue {
public:
    // The list ends with null. It is static so that the returned pointer stays valid after the
    // call.
    const REFIID* Interfaces() const override {
        static const REFIID ids[] = {IID_IUnknown, IID_ID3D11InfoQueue, nullptr};
        return ids;
    }
    std::mutex lock;
    std::vector<std::pair<D3D11_MESSAGE_ID, bool>> breakOnId;  // the last setting wins
    // Indexed by D3D11_MESSAGE_SEVERITY; the setter and getter refuse values above MESSAGE, the
    // last index.
    bool breakOnSeverity[5] = {};
    std::vector<std::string> messages;
};

// Has no state: it exists so that a debug device can answer a request for ID3D11Debug.
class DebugImpl final : public ID3D11Debug {
public:
    const REFIID* Interfaces() const override {
        static const REFIID ids[] = {IID_IUnknown, IID_ID3D11Debug, nullptr};
        return ids;
    }
};

// The DXGI face of a device: which machine adapter it runs on.
class DxgiDeviceImpl final : public IDXGIDevice {
public:
    explicit DxgiDeviceImpl(int a) : adapter(a) {}
    const REFIID* Interfaces() const override {
        static const REFIID ids[] = {IID_IUnknown, IID_IDXGIDevice, nullptr};
        return ids;
    }
    int adapter;  // machine index; -1 for a software device
};

// The concrete type behind each ID3D11Device made here, which is why the public methods can
// static_cast to it. It holds one reference each on the context, the queue and the debug object.
class DeviceImpl final : public ID3D11Device {
public:
    DeviceImpl(D3D_FEATURE_LEVEL l, const d3d11shim::Adapter& a, int i)
        : ID3D11Device(ObjectType::Device), level(l), adapter(a), adapterIndex(i) {}
    // The pointers may be null because a creation that fails half way releases the device too. The
    // gl member is destroyed after this body, so the GL device is still held while the context is
    // released.
    ~DeviceImpl() override {
        if (context) context->Release();
        if (infoQueue) infoQueue->Release();
        if (debug) debug->Release();
    }
    const REFIID* Interfaces() const override {
        static const REFIID ids[] = {IID_IUnknown, IID_ID3D11Device, nullptr};
        return ids;
    }
    // Finds another interface of the device by comparing id strings. The queue and debug object
    // are shared and gain a reference; the DXGI face is a new object on each request, whose first
    // reference goes to the caller. Returns null for an unknown id, or for the debug interfaces on
    // a device made without the debug flag.
    IUnknown* TearOff(REFIID iid) override {
        IUnknown* other = nullptr;
        if (infoQueue && std::strcmp(iid, IID_ID3D11InfoQueue) == 0)
            other = infoQueue;
        else if (debug && std::strcmp(iid, IID_ID3D11Debug) == 0)
            other = debug;
        else if (std::strcmp(iid, IID_IDXGIDevice) == 0)
            return new (std::nothrow) DxgiDeviceImpl(adapterIndex);
        if (other) other->AddRef();
        return other;
    }
    // A validation message for the debug layer's queue.
    void Note(const char* call, HRESULT hr) {
        if (!infoQueue || SUCCEEDED(hr)) return;
        std::lock_guard<std::mutex> lock(infoQueue->lock);
        infoQueue->messages.push_back(std::string(call) + ": " + HResultText(hr));
    }
    void Report(const std::string& text) {
        if (!infoQueue) return;
        std::lock_guard<std::mutex> lock(infoQueue->lock);
        infoQueue->messages.push_back(text);
    }
    // Atomic because SetFeatureLevel can change it after creation while other threads read it.
    std::atomic<D3D_FEATURE_LEVEL> level;
    ID3D11DeviceContext* context = nullptr;
    // S_OK until RemoveDevice stores a reason; GetDeviceRemovedReason returns it unchanged.
    std::atomic<HRESULT> removed{S_OK};
    // A copy taken at creation, so later changes to the machine description do not reach an
    // existing device.
    d3d11shim::Adapter adapter;
    int adapterIndex;
    InfoQueueImpl* infoQueue = nullptr;  // debug devices only
    DebugImpl* debug = nullptr;
    std::shared_ptr<d3d11shim::detail::GlDevice> gl;  // GL back end only
};

// -1 until first asked: then the developer setting TAVIK_D3D11 ("gl" or
// "journal"; GL when unset) unless SetBackEnd came first.
std::atomic<int> s_backEnd{-1};
// True while the back end is the setting's choice, which falls back to
// journal-only where GL cannot start; SetBackEnd's choice does not.
std::atomic<bool> s_backEndFallsBack{true};

d3d11shim::BackEnd BackEndSetting() {
    // An empty variable counts as unset. The comparison is case-sensitive, so "Journal" gets the
    // warning and the GL back end.
    const char* v = std::getenv("TAVIK_D3D11");
    if (!v || !*v || std::strcmp(v, "gl") == 0) return d3d11shim::BackEnd::GL;
    if (std::strcmp(v, "journal") == 0) return d3d11shim::BackEnd::JournalOnly;
    tqLogWarn("D3D11", "TAVIK_D3D11 is \"%s\", neither \"gl\" nor \"journal\": the GL back end", v);
    return d3d11shim::BackEnd::GL;
}

// The bytes of one element of a buffer view; 0 when the format cannot view
// this buffer. Structured buffers are viewed as UNKNOWN, raw ones as
// R32_TYPELESS, the rest through a typed format.
UINT BufferElementBytes(const D3D11_BUFFER_DESC& b, DXGI_FORMAT format, bool rawView) {
    // A raw view is settled here alone: the buffer must allow raw views and the format must be
    // R32_TYPELESS, giving 4-byte elements. Anything else gives 0, which ElementsFit turns into a
    // refusal.
    if (rawView)
        return (b.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS) && format == DXGI_FORMAT_R32_TYPELESS ? 4 : 0;
    if (b.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)
        return format == DXGI_FORMAT_UNKNOWN ? b.StructureByteStride : 0;
    const d3d11shim::FormatInfo* f = d3d11shim::FindFormat(format);
    // Typeless, block-compressed and depth formats have no typed buffer element, and a size that
    // is not whole bytes cannot be addressed. A 32-bit colour format passes and gives 4.
    if (!f || (f->flags & (d3d11shim::kTypeless | d3d11shim::kCompressed | d3d11shim::kDepth)) || f->bits % 8) return 0;
    return f->bits / 8;
}

// True when the range is not empty and ends within the whole elements of the buffer. With 100
// bytes and 16-byte elements there are 6: first 4 with count 2 fits, count 3 does not. The sum is
// 64-bit because first 0xFFFFFFFF plus count 1 would wrap to 0 and pass. The zero test must stay
// ahead of the division.
bool ElementsFit(const D3D11_BUFFER_DESC& b, UINT elementBytes, UINT first, UINT count) {
    return elementBytes != 0 && count != 0 && std::uint64_t(first) + count <= b.ByteWidth / elementBytes;
}

// Describes a back buffer as a default-usage texture with one mip and one slice. It can be bound
// as a shader resource only if the swap chain asked for shader input.
HRESULT MakeSwapChainBuffer(const DXGI_SWAP_CHAIN_DESC& sc, TextureImpl** out) {
    D3D11_TEXTURE2D_DESC d{};
    d.Width = sc.BufferDesc.Width;
    d.Height = sc.BufferDesc.Height;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = sc.BufferDesc.Format;
    d.SampleDesc = sc.SampleDesc;
    d.Usage = D3D11_USAGE_DEFAULT;
    d.BindFlags =
        D3D11_BIND_RENDER_TARGET | ((sc.BufferUsage & DXGI_USAGE_SHADER_INPUT) ? UINT(D3D11_BIND_SHADER_RESOURCE) : 0u);
    return d3d11shim::detail::MakeTexture2D(d, nullptr, out);
}

// Declared ahead because CreateBuffer, a global member function, sits between here and the
// definition. Both unnamed namespace blocks are the same namespace, so this names the same
// function.
HRESULT MakeBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Buffer** buffer);

}  // namespace

const char IID_ID3D11Texture2D[] = "ID3D11Texture2D";
const char IID_ID3D11Device[] = "ID3D11Device";
const char IID_ID3D11InfoQueue[] = "ID3D11InfoQueue";
const char IID_ID3D11Debug[] = "ID3D11Debug";

// A type outside the enum is counted as Other. The clamped value is kept in m_type so that the
// destructor lowers the same counter.
IUnknown::IUnknown(ObjectType type) : m_type(type < ObjectType::Count ? type : ObjectType::Other) {
    ++s_liveObjects[UINT(m_type)];
}
IUnknown::~IUnknown() { --s_liveObjects[UINT(m_type)]; }

UINT IUnknown::AddRef() { return ++m_refs; }

// Takes a reference unless the count has already reached zero, so an object on its way to deletion
// is not revived. A failed exchange reloads refs, and the loop tests for zero again before it
// retries. The object's memory must still exist during the call.
bool IUnknown::TryAddRef() {
    std::uint32_t refs = m_refs.load();
    while (refs != 0)
        if (m_refs.compare_exchange_weak(refs, refs + 1)) return true;
    return false;
}

// Decides on the value its own decrement returned. Reading m_refs again could let two threads both
// see zero, or touch an object that another thread has deleted.
UINT IUnknown::Release() {
    const UINT left = --m_refs;
    if (left == 0) delete this;
    return left;
}

void ID3D11Buffer::GetDesc(D3D11_BUFFER_DESC* desc) const {
    if (desc) *desc = static_cast<const BufferImpl*>(this)->desc;
}

// The checks live in MakeBuffer so that its many early returns all pass through the one Note here.
HRESULT ID3D11Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                   ID3D11Buffer** buffer) {
    const HRESULT hr = MakeBuffer(desc, initialData, buffer);
    static_cast<DeviceImpl*>(this)->Note("CreateBuffer", hr);
    return hr;
}

namespace {
HRESULT MakeBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Buffer** buffer) {
    if (!desc || desc->ByteWidth == 0 || (desc->BindFlags & ~kAllBindFlags)) return E_INVALIDARG;
    // A constant buffer takes no other bind flag, and its size is a multiple of 16 up to the
    // element limit times 16: 32 bytes pass, 20 are refused.
    if (desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) {
        if (desc->BindFlags != D3D11_BIND_CONSTANT_BUFFER || (desc->ByteWidth % 16) != 0 ||
            desc->ByteWidth > D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16)
            return E_INVALIDARG;
    }
    if (desc->ByteWidth > kMaxResourceBytes) return E_INVALIDARG;
    if (!UsageAllowed(desc->Usage, desc->BindFlags, desc->CPUAccessFlags, initialData != nullptr)) return E_INVALIDARG;
    if (!BufferMiscAllowed(*desc)) return E_INVALIDARG;
    if (initialData && !initialData->pSysMem) return E_INVALIDARG;
    // Comes after all the argument checks, so a null out pointer asks whether the description is
    // valid and gets S_FALSE without an allocation.
    if (!buffer) return S_FALSE;

    auto* b = new (std::nothrow) BufferImpl(*desc);
    if (!b) return E_OUTOFMEMORY;
    // The trailing parentheses zero the memory, so a buffer made without initial data reads as
    // zeros.
    b->bytes.reset(new (std::nothrow) unsigned char[desc->ByteWidth]());
    if (!b->bytes) {
        b->Release();
        return E_OUTOFMEMORY;
    }
    // Reads ByteWidth bytes, so the caller's block must be at least that long; the pitch fields
    // are not used for buffers.
    if (initialData) std::memcpy(b->bytes.get(), initialData->pSysMem, desc->ByteWidth);
    *buffer = b;
    return S_OK;
}
}  // namespace

// Answers from the adapter record copied at creation. The size must match the feature's structure
// exactly, and an unlisted feature is E_INVALIDARG. A non-zero result from Call is returned before
// the feature is looked at.
HRESULT ID3D11Device::CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT dataSize) {
    if (!data) return E_INVALIDARG;
    if (HRESULT hr = d3d11shim::detail::Call("CheckFeatureSupport")) return hr;
    const d3d11shim::Features& f = static_cast<const DeviceImpl*>(this)->adapter.features;
    switch (feature) {
        case D3D11_FEATURE_THREADING: {
            if (dataSize != sizeof(D3D11_FEATURE_DATA_THREADING)) return E_INVALIDARG;
            auto* t = static_cast<D3D11_FEATURE_DATA_THREADING*>(data);
            t->DriverConcurrentCreates = f.concurrentCreates;
            t->DriverCommandLists = f.commandLists;
            return S_OK;
        }
        case D3D11_FEATURE_D3D11_OPTIONS: {
            if (dataSize != sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS)) return E_INVALIDARG;
            auto* o = static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS*>(data);
            *o = {};
            o->OutputMergerLogicOp = f.logicOps;
            o->ClearView = 1;
            o->ConstantBufferOffsetting = 1;
            o->MapNoOverwriteOnDynamicConstantBuffer = 1;
            return S_OK;
        }
        case D3D11_FEATURE_D3D11_OPTIONS2: {
            // An adapter without options2 refuses the query itself instead of returning zeros, so
            // callers must treat a failure as "not supported".
            if (!f.options2 || dataSize != sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS2)) return E_INVALIDARG;
            auto* o = static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS2*>(data);
            *o = {};
            o->PSSpecifiedStencilRefSupported = f.psStencilRef;
            o->TypedUAVLoadAdditionalFormats = f.typedUavLoads;
            o->ROVsSupported = f.rovs;
            return S_OK;
        }
        default:
            return E_INVALIDARG;
    }
}

// Textures are handed to TextureShaderResourceView; the rest of the function is for buffers. Here
// a description is required, and hr carries the first refusal to the single Note at the end. Valid
// arguments with a null view give S_FALSE.
HRESULT ID3D11Device::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                               ID3D11ShaderResourceView** view) {
    auto* self = static_cast<DeviceImpl*>(this);
    HRESULT hr = d3d11shim::detail::Call("CreateShaderResourceView");
    // Null for textures and for a null resource; the latter is then refused below as a missing
    // buffer.
    auto* buffer = dynamic_cast<BufferImpl*>(resource);
    if (hr == S_OK && Storage(resource)) {
        hr = d3d11shim::detail::TextureShaderResourceView(*Storage(resource), resource, desc, view);
        self->Note("CreateShaderResourceView", hr);
        return hr;
    }
    if (hr == S_OK) {
        if (!buffer || !desc || !(buffer->desc.BindFlags & D3D11_BIND_SHADER_RESOURCE)) {
            hr = E_INVALIDARG;
        } else if (desc->ViewDimension == D3D11_SRV_DIMENSION_BUFFER) {
            if (!ElementsFit(buffer->desc, BufferElementBytes(buffer->desc, desc->Format, false),
                             desc->Buffer.FirstElement, desc->Buffer.NumElements))
                hr = E_INVALIDARG;
        } else if (desc->ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX) {
            const bool raw = (desc->BufferEx.Flags & D3D11_BUFFEREX_SRV_FLAG_RAW) != 0;
            if ((desc->BufferEx.Flags & ~UINT(D3D11_BUFFEREX_SRV_FLAG_RAW)) ||
                !ElementsFit(buffer->desc, BufferElementBytes(buffer->desc, desc->Format, raw),
                             desc->BufferEx.FirstElement, desc->BufferEx.NumElements))
                hr = E_INVALIDARG;
        } else {
            hr = E_INVALIDARG;
        }
    }
    if (hr == S_OK && view) {
        *view = new (std::nothrow) ShaderResourceViewImpl(buffer, *desc, ViewRange());
        if (!*view) hr = E_OUTOFMEMORY;
    } else if (hr == S_OK) {
        hr = S_FALSE;
    }
    self->Note("CreateShaderResourceView", hr);
    return hr;
}

// Follows the same path as CreateShaderResourceView: textures go elsewhere, buffers are checked
// here, and a null view means check only.
HRESULT ID3D11Device::CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                                ID3D11UnorderedAccessView** view) {
    auto* self = static_cast<DeviceImpl*>(this);
    HRESULT hr = d3d11shim::detail::Call("CreateUnorderedAccessView");
    auto* buffer = dynamic_cast<BufferImpl*>(resource);
    if (hr == S_OK && Storage(resource)) {
        hr = d3d11shim::detail::TextureUnorderedAccessView(*Storage(resource), resource, desc, view);
        self->Note("CreateUnorderedAccessView", hr);
        return hr;
    }
    if (hr == S_OK) {
        constexpr UINT known = D3D11_BUFFER_UAV_FLAG_RAW | D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER;
        if (!buffer || !desc || !(buffer->desc.BindFlags & D3D11_BIND_UNORDERED_ACCESS) ||
            desc->ViewDimension != D3D11_UAV_DIMENSION_BUFFER || (desc->Buffer.Flags & ~known)) {
            hr = E_INVALIDARG;
        } else {
            // The raw flag needs no test of its own against structured buffers: BufferMiscAllowed
            // lets no buffer be both, so BufferElementBytes gives 0 for a raw view of a structured
            // one and ElementsFit fails.
            const UINT flags = desc->Buffer.Flags;
            const bool structured = (buffer->desc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0;
            const bool appendOrCounter = (flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER)) != 0;
            // Append and counter views are of structured buffers, and only one of the two.
            if ((appendOrCounter && !structured) ||
                (flags & D3D11_BUFFER_UAV_FLAG_APPEND && flags & D3D11_BUFFER_UAV_FLAG_COUNTER) ||
                !ElementsFit(buffer->desc,
                             BufferElementBytes(buffer->desc, desc->Format, (flags & D3D11_BUFFER_UAV_FLAG_RAW) != 0),
                             desc->Buffer.FirstElement, desc->Buffer.NumElements))
                hr = E_INVALIDARG;
        }
    }
    if (hr == S_OK && view) {
        *view = new (std::nothrow) UnorderedAccessViewImpl(buffer, *desc, ViewRange());
        if (!*view) hr = E_OUTOFMEMORY;
    } else if (hr == S_OK) {
        hr = S_FALSE;
    }
    self->Note("CreateUnorderedAccessView", hr);
    return hr;
}

HRESULT ID3D11InfoQueue::SetBreakOnID(D3D11_MESSAGE_ID id, BOOL enable) {
    auto* self = static_cast<InfoQueueImpl*>(this);
    std::lock_guard<std::mutex> lock(self->lock);
    // Appends without looking for an earlier setting of the same id, so the list grows with each
    // call.
    self->breakOnId.emplace_back(id, enable != 0);
    return S_OK;
}

BOOL ID3D11InfoQueue::GetBreakOnID(D3D11_MESSAGE_ID id) {
    auto* self = static_cast<InfoQueueImpl*>(this);
    std::lock_guard<std::mutex> lock(self->lock);
    bool on = false;
    // Runs to the end of the list on purpose: after setting an id on and then off, the later entry
    // must decide. An id never set gives false.
    for (const auto& [which, enabled] : self->breakOnId)
        if (which == id) on = enabled;
    return on;
}

HRESULT ID3D11InfoQueue::SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity, BOOL enable) {
    auto* self = static_cast<InfoQueueImpl*>(this);
    // Checked before the value is used as an index into the five entries.
    if (severity > D3D11_MESSAGE_SEVERITY_MESSAGE) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(self->lock);
    self->breakOnSeverity[severity] = enable != 0;
    return S_OK;
}

BOOL ID3D11InfoQueue::GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity) {
    auto* self = static_cast<InfoQueueImpl*>(this);
    if (severity > D3D11_MESSAGE_SEVERITY_MESSAGE) return 0;
    std::lock_guard<std::mutex> lock(self->lock);
    return self->breakOnSeverity[severity];
}

// Counts what is stored now, without running batched commands first as InfoQueueMessages does.
std::uint64_t ID3D11InfoQueue::GetNumStoredMessages() {
    auto* self = static_cast<InfoQueueImpl*>(this);
    std::lock_guard<std::mutex> lock(self->lock);
    return self->messages.size();
}

D3D_FEATURE_LEVEL ID3D11Device::GetFeatureLevel() const { return static_cast<const DeviceImpl*>(this)->level; }

// The caller receives a reference of its own and must release it. The context is never null here,
// because creation fails when it cannot be made.
void ID3D11Device::GetImmediateContext(ID3D11DeviceContext** context) {
    if (!context) return;
    ID3D11DeviceContext* c = static_cast<DeviceImpl*>(this)->context;
    c->AddRef();
    *context = c;
}

HRESULT ID3D11Device::GetDeviceRemovedReason() { return static_cast<DeviceImpl*>(this)->removed; }

HRESULT IDXGIDevice::GetAdapter(IDXGIAdapter1** adapter) {
    if (!adapter) return E_INVALIDARG;
    *adapter = d3d11shim::detail::NewAdapter(static_cast<DxgiDeviceImpl*>(this)->adapter);
    return *adapter ? S_OK : DXGI_ERROR_NOT_FOUND;
}

// Checks come first and objects are built last, so a refused request has nothing to undo. Once the
// device exists, each failure path releases it, and its destructor drops whatever was already
// attached.
HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                      ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                      ID3D11DeviceContext** immediateContext) {
    // Cleared before the first return so that the caller finds null in these after a failure.
    if (swapChain) *swapChain = nullptr;
    if (device) *device = nullptr;
    if (immediateContext) *immediateContext = nullptr;
    if (HRESULT hr = d3d11shim::detail::Call("D3D11CreateDeviceAndSwapChain")) return hr;
    if (sdkVersion != D3D11_SDK_VERSION || (flags & ~kAllCreateFlags)) return E_INVALIDARG;
    // With an adapter the kit wants driver type UNKNOWN, without one any other.
    d3d11shim::Adapter record{"Software rasterizer", 0x1414, 0x8c, {0, 0}, 0, D3D_FEATURE_LEVEL_11_1, {}};
    int adapterIndex = -1;
    if (adapter) {
        // AdapterRecord fills both the record and the machine index, replacing the software
        // defaults.
        if (driverType != D3D_DRIVER_TYPE_UNKNOWN || !d3d11shim::detail::AdapterRecord(adapter, &record, &adapterIndex))
            return E_INVALIDARG;
    } else {
        if (driverType == D3D_DRIVER_TYPE_UNKNOWN || driverType > D3D_DRIVER_TYPE_WARP) return E_INVALIDARG;
        // The hardware type takes the machine's first adapter. The other accepted types keep the
        // software record and index -1.
        if (driverType == D3D_DRIVER_TYPE_HARDWARE) {
            const d3d11shim::Machine m = d3d11shim::GetMachine();
            if (m.adapters.empty()) return DXGI_ERROR_UNSUPPORTED;
            record = m.adapters[0];
            adapterIndex = 0;
        }
    }
    // A software module and the SOFTWARE driver type must come together. With an adapter the type
    // is UNKNOWN, so a module is refused there as well.
    if ((driverType == D3D_DRIVER_TYPE_SOFTWARE) != (software != nullptr)) return E_INVALIDARG;
    if (featureLevels && numFeatureLevels == 0) return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> lock(s_requestLock);
        // Records the list as the caller gave it, before the defaults replace it. A null list
        // gives an empty range and is remembered as empty; a request refused further down is still
        // remembered.
        s_lastRequest.assign(featureLevels, featureLevels + (featureLevels ? numFeatureLevels : 0));
    }
    if (!featureLevels) {
        featureLevels = kDefaultLevels;
        numFeatureLevels = sizeof(kDefaultLevels) / sizeof(kDefaultLevels[0]);
    }
    // Like the kit, only a requested level is granted: the first the adapter has.
    D3D_FEATURE_LEVEL chosen{};
    bool found = false;
    // The caller's order decides, not the highest level. With a maximum of 11_0, the list 11_1,
    // 11_0, 10_1 gives 11_0, while 10_0, 11_0 gives 10_0. Values of the wrong form are skipped
    // like levels the adapter lacks.
    for (UINT i = 0; i < numFeatureLevels && !found; ++i) {
        const D3D_FEATURE_LEVEL l = featureLevels[i];
        if (l >= D3D_FEATURE_LEVEL_9_1 && l <= D3D_FEATURE_LEVEL_11_1 && (l & 0xFF) == 0 && ((l >> 8) & 0xF) <= 3 &&
            l <= record.maxLevel) {
            chosen = l;
            found = true;
        }
    }
    if (!found) return DXGI_ERROR_UNSUPPORTED;
    // The description and the out pointer are given together or not at all.
    if ((swapChain != nullptr) != (swapChainDesc != nullptr)) return E_INVALIDARG;
    if (swapChainDesc) {
        const DXGI_SWAP_CHAIN_DESC& sc = *swapChainDesc;
        // A window of size 0 is measured by the kit; the stand-in has no
        // window to measure, so the size must be given.
        if (!sc.OutputWindow || sc.BufferDesc.Width == 0 || sc.BufferDesc.Height == 0) return DXGI_ERROR_INVALID_CALL;
        // Flip effects need at least two buffers and a single sample per pixel; for the other
        // effects one buffer is enough.
        if (sc.BufferCount == 0 || sc.BufferCount > DXGI_MAX_SWAP_CHAIN_BUFFERS ||
            (d3d11shim::detail::IsFlip(sc.SwapEffect) && (sc.BufferCount < 2 || sc.SampleDesc.Count != 1)) ||
            !IsSwapChainFormat(sc.BufferDesc.Format) || sc.SampleDesc.Count == 0 ||
            !(sc.BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT))
            return E_INVALIDARG;
    }
    // Written before the S_FALSE return, so a caller can pass no object pointers and learn which
    // level it would get.
    if (featureLevel) *featureLevel = chosen;
    if (!device && !swapChain && !immediateContext) return S_FALSE;

    std::shared_ptr<d3d11shim::detail::GlDevice> gl;
    // AcquireGl is called only when the GL back end is chosen; a null result means GL could not
    // start.
    if (d3d11shim::GetBackEnd() == d3d11shim::BackEnd::GL && !(gl = d3d11shim::detail::AcquireGl())) {
        // The start's failure was logged once, with EGL's error; this
        // process draws nothing from now on.
        if (!s_backEndFallsBack.load()) return DXGI_ERROR_UNSUPPORTED;
        d3d11shim::SetBackEnd(d3d11shim::BackEnd::JournalOnly);
        // SetBackEnd has just cleared this flag as if a caller had chosen. It is set again because
        // the journal came from the fallback.
        s_backEndFallsBack = true;
    }
    auto* d = new (std::nothrow) DeviceImpl(chosen, record, adapterIndex);
    if (!d) return E_OUTOFMEMORY;
    // Set before the context is made, because GlOf and DeviceBackEnd take the device's back end
    // from this member.
    d->gl = std::move(gl);
    d->context = d3d11shim::detail::NewImmediateContext(d);
    if (!d->context) {
        d->Release();
        return E_OUTOFMEMORY;
    }
    // The queue is in place before the swap chain is made, since Note and Report drop messages
    // while there is none.
    if (flags & D3D11_CREATE_DEVICE_DEBUG) {
        d->infoQueue = new (std::nothrow) InfoQueueImpl();
        d->debug = new (std::nothrow) DebugImpl();
        if (!d->infoQueue || !d->debug) {
            d->Release();
            return E_OUTOFMEMORY;
        }
    }
    if (swapChain) {
        const HRESULT hr = d3d11shim::detail::NewSwapChain(*swapChainDesc, d, swapChain);
        if (FAILED(hr)) {
            d->Release();
            return hr;
        }
    }
    // Adds a reference for the caller on top of the one the device holds.
    if (immediateContext) d->GetImmediateContext(immediateContext);
    // The creating reference passes to the caller. When no device pointer was given it is dropped
    // instead, so this function does not keep the device alive.
    if (device)
        *device = d;
    else
        d->Release();
    return S_OK;
}

namespace d3d11shim {

// Affects devices made afterwards; an existing device keeps the GL device it was created with.
// Clearing the flag also makes a failed GL start an error instead of a switch to the journal.
void SetBackEnd(BackEnd backEnd) {
    s_backEndFallsBack = false;
    s_backEnd = int(backEnd);
}
BackEnd GetBackEnd() {
    if (s_backEnd.load() < 0) {
        int unset = -1;
        // Stores the setting only if the value is still -1, so a SetBackEnd that runs in between
        // is not overwritten. The result is then read again, whichever side won.
        s_backEnd.compare_exchange_strong(unset, int(BackEndSetting()));
    }
    return BackEnd(s_backEnd.load());
}
// Switches to the journal and returns true unless somebody asked otherwise: through SetBackEnd, a
// non-empty TAVIK_D3D11, or a request for screenshots.
bool ChooseJournalUnlessAsked() {
    if (!s_backEndFallsBack.load()) return false;  // SetBackEnd chose
    const char* setting = std::getenv("TAVIK_D3D11");
    if ((setting && *setting) || ScreenshotsAsked()) return false;
    SetBackEnd(BackEnd::JournalOnly);
    return true;
}
// Judged by what the device holds, not by the current global choice, which may have changed since.
// A null device reports JournalOnly.
BackEnd DeviceBackEnd(const ID3D11Device* device) {
    return device && static_cast<const DeviceImpl*>(device)->gl ? BackEnd::GL : BackEnd::JournalOnly;
}

namespace detail {
GlDevice* GlOf(ID3D11Device* device) { return device ? static_cast<DeviceImpl*>(device)->gl.get() : nullptr; }
}  // namespace detail

std::vector<D3D_FEATURE_LEVEL> LastRequestedLevels() {
    std::lock_guard<std::mutex> lock(s_requestLock);
    return s_lastRequest;
}

// Changes the reported level alone; CheckFeatureSupport still answers from the adapter's features.
void SetFeatureLevel(ID3D11Device* device, D3D_FEATURE_LEVEL level) {
    if (device) static_cast<DeviceImpl*>(device)->level = level;
}

std::vector<std::string> InfoQueueMessages(ID3D11InfoQueue* queue) {
    if (!queue) return {};
    detail::DrainAll();  // batched commands are checked when they run
    auto* q = static_cast<InfoQueueImpl*>(queue);
    // Locked after the drain, not before: a command that reports a failure takes this same
    // non-recursive mutex and would deadlock.
    std::lock_guard<std::mutex> lock(q->lock);
    return q->messages;
}

long LiveObjects() {
    // Batched commands hold references.
    detail::DrainAll();
    long total = 0;
    // Each counter is read separately, so the sum is exact only while no other thread creates or
    // releases objects.
    for (const auto& count : s_liveObjects) total += count.load();
    return total;
}

long LiveObjects(ObjectType type) {
    detail::DrainAll();
    // Count itself and anything above it would index past the array, so they give 0.
    return type < ObjectType::Count ? s_liveObjects[UINT(type)].load() : 0;
}

void RemoveDevice(ID3D11Device* device, HRESULT reason) {
    detail::DrainAll();  // what was asked before the removal runs
    if (device) static_cast<DeviceImpl*>(device)->removed = reason;
}

namespace detail {

// Goes through a local because a TextureImpl** does not convert to the interface's pointer type.
// The out pointer is written on failure too, with null unless a texture was stored.
HRESULT NewSwapChainBuffer(const DXGI_SWAP_CHAIN_DESC& desc, ID3D11Texture2D** buffer) {
    TextureImpl* t = nullptr;
    const HRESULT hr = MakeSwapChainBuffer(desc, &t);
    *buffer = t;
    return hr;
}

// The leading colons are needed: without them the name would find this function itself and recurse
// without end.
bool IsSwapChainFormat(DXGI_FORMAT format) { return ::IsSwapChainFormat(format); }

// Adds no reference to the resource. Null when RecordOf finds no view record.
ID3D11Resource* ViewedResource(IUnknown* view) {
    const ViewRecord* record = RecordOf(view);
    return record ? record->resource : nullptr;
}

}  // namespace detail

// A texture gives its storage size, a buffer its ByteWidth; null or any other resource gives 0.
std::uint64_t ResourceBytes(const ID3D11Resource* resource) {
    if (!resource) return 0;
    if (auto* t = Storage(resource)) return t->size;
    if (const BufferImpl* b = detail::BufferOf(resource)) return b->desc.ByteWidth;
    return 0;
}

// Runs batched commands first so that their writes are in the bytes. The pointer is into the
// buffer's own memory and is valid while the buffer lives.
const void* BufferBytes(const ID3D11Buffer* buffer) {
    detail::DrainAll();
    return buffer ? static_cast<const BufferImpl*>(buffer)->bytes.get() : nullptr;
}

}  // namespace d3d11shim

namespace d3d11shim::detail {

// The usage rules shared by buffers and textures.
bool UsageAllowed(D3D11_USAGE usage, UINT bindFlags, UINT cpuFlags, bool hasData) {
    if (cpuFlags & ~kAllCpuFlags) return false;
    switch (usage) {
        case D3D11_USAGE_DEFAULT:
            return cpuFlags == 0;
        // Immutable contents cannot be written later, so they must be supplied at creation.
        case D3D11_USAGE_IMMUTABLE:
            return cpuFlags == 0 && hasData;
        // The CPU flags must be exactly WRITE, so WRITE with READ is refused, as is a bind flag
        // that would let the GPU write to the resource.
        case D3D11_USAGE_DYNAMIC:
            return cpuFlags == D3D11_CPU_ACCESS_WRITE &&
                   (bindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS)) ==
                       0;
        // Staging resources are for CPU copies: no bind flag at all, and at least one kind of CPU
        // access.
        case D3D11_USAGE_STAGING:
            return bindFlags == 0 && cpuFlags != 0;
        default:
            return false;
    }
}

// Lets code that knows just the public device type reach DeviceImpl's queue; a null device is
// ignored.
void Note(ID3D11Device* device, const char* call, HRESULT hr) {
    if (device) static_cast<DeviceImpl*>(device)->Note(call, hr);
}

void Report(ID3D11Device* device, const std::string& text) {
    if (device) static_cast<DeviceImpl*>(device)->Report(text);
}

}  // namespace d3d11shim::detail
