#pragma once
// Our stand-in for Direct3D 11 and DXGI: a headless device whose resources
// live in memory. Names, shapes and failure results are the kit's.
//
// [x] D3D11CreateDeviceAndSwapChain  validates the levels, flags and swap-chain
//                                    description; picks the first level it can
//                                    (9_1 .. 11_1); the swap chain's buffer 0
//                                    is an in-memory texture
// [x] ID3D11Device::CreateBuffer     validates the description (size, constant-
//                                    buffer rules, usage and CPU access) and
//                                    keeps the bytes, initial data copied
// [x] ID3D11Device::CreateTexture2D  validates size, mip count, format, array
//                                    size and usage; keeps every subresource
// [x] ID3D11DeviceContext::Flush     counts the flushes
// [x] IDXGISwapChain::Present        accepts sync intervals 0..4, counts presents
// [x] IDXGISwapChain::ResizeBuffers  refuses while a buffer is still referenced
// [x] IDXGISwapChain::GetBuffer      buffer 0 only, as an ID3D11Texture2D
// [ ] views, shaders, state objects, draws, queries, adapters: later.
//
// Objects are reference counted (AddRef / Release) and freed at count 0.
// Threads: the device may be used from any thread; a context belongs to one.
#include <atomic>
#include <cstdint>

typedef long HRESULT;
typedef unsigned int UINT;
typedef int BOOL;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define DXGI_ERROR_INVALID_CALL ((HRESULT)0x887A0001L)
#define DXGI_ERROR_UNSUPPORTED ((HRESULT)0x887A0004L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define D3D11_SDK_VERSION 7
#define D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION 16384
#define D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION 2048
#define D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT 4096
#define D3D11_REQ_RESOURCE_SIZE_IN_MEGABYTES_EXPRESSION_A_TERM 128
#define DXGI_MAX_SWAP_CHAIN_BUFFERS 16

enum DXGI_FORMAT : UINT {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_D32_FLOAT = 40,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
};

enum D3D_DRIVER_TYPE : UINT {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL : UINT {
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_9_2 = 0x9200,
    D3D_FEATURE_LEVEL_9_3 = 0x9300,
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
    D3D_FEATURE_LEVEL_11_1 = 0xb100,
    D3D_FEATURE_LEVEL_12_0 = 0xc000,
};

enum D3D11_CREATE_DEVICE_FLAG : UINT {
    D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
    D3D11_CREATE_DEVICE_DEBUG = 0x2,
    D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20,
};

enum D3D11_USAGE : UINT {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

enum D3D11_BIND_FLAG : UINT {
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_INDEX_BUFFER = 0x2,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_STREAM_OUTPUT = 0x10,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DEPTH_STENCIL = 0x40,
    D3D11_BIND_UNORDERED_ACCESS = 0x80,
};

enum D3D11_CPU_ACCESS_FLAG : UINT {
    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000,
};

struct D3D11_BUFFER_DESC {
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;  // 0: the full chain
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_MODE_DESC {
    UINT Width;  // 0: the window's client width
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    UINT ScanlineOrdering;
    UINT Scaling;
};

enum DXGI_USAGE : UINT {
    DXGI_USAGE_SHADER_INPUT = 0x10,
    DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20,
};

enum DXGI_SWAP_EFFECT : UINT {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};

// The window is the engine's: its client size stands in for the HWND's.
struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    void* OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
};

class IUnknown {
public:
    UINT AddRef();
    UINT Release();

protected:
    IUnknown();
    virtual ~IUnknown();
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

private:
    friend class IDXGISwapChain;  // refuses to resize buffers still referenced

    // References may be dropped on any thread.
    std::atomic<std::uint32_t> m_refs{1};
};

class ID3D11Resource : public IUnknown {};

class ID3D11Buffer : public ID3D11Resource {
public:
    void GetDesc(D3D11_BUFFER_DESC* desc) const;
};

class ID3D11Texture2D : public ID3D11Resource {
public:
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) const;
};

class ID3D11DeviceContext : public IUnknown {
public:
    void Flush();
};

class ID3D11Device : public IUnknown {
public:
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                         ID3D11Buffer** buffer);
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture2D** texture);
    D3D_FEATURE_LEVEL GetFeatureLevel() const;
    // Adds a reference to the immediate context.
    void GetImmediateContext(ID3D11DeviceContext** context);
};

class IDXGISwapChain : public IUnknown {
public:
    HRESULT Present(UINT syncInterval, UINT flags);
    HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT flags);
    // Only buffer 0 exists to the caller; riid names the interface wanted.
    HRESULT GetBuffer(UINT buffer, const void* riid, void** surface);
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) const;
};

// The interface identity GetBuffer accepts.
extern const char IID_ID3D11Texture2D[];

HRESULT D3D11CreateDeviceAndSwapChain(void* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                      ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                      ID3D11DeviceContext** immediateContext);

// Shim-only read-outs, for tests and leak checks.
namespace d3d11shim {
// Objects of any kind alive in the process.
long LiveObjects();
// Presents and flushes accepted by a swap chain or context.
UINT PresentCount(const IDXGISwapChain* swapChain);
UINT FlushCount(const ID3D11DeviceContext* context);
// Bytes a buffer or texture keeps (every subresource).
std::uint64_t ResourceBytes(const ID3D11Resource* resource);
// A texture's first subresource, for reading back what was uploaded.
const void* TextureBytes(const ID3D11Texture2D* texture);
}  // namespace d3d11shim
