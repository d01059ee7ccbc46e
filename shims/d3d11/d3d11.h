#pragma once
// Our stand-in for Direct3D 11 and DXGI: a headless device whose resources
// live in memory. Names, shapes and failure results are the kit's.
//
// [x] D3D11CreateDeviceAndSwapChain  validates the levels, flags and swap-chain
//                                    description; picks the first level the
//                                    adapter can (9_1 .. its maximum, at most
//                                    11_1; only requested levels); no adapter:
//                                    the machine's first (none at all:
//                                    DXGI_ERROR_UNSUPPORTED), and an adapter
//                                    needs driver type UNKNOWN; the swap
//                                    chain's buffer 0 is an in-memory texture
// [x] ID3D11Device::CreateBuffer     validates the description (size, constant-
//                                    buffer rules, usage and CPU access) and
//                                    keeps the bytes, initial data copied
// [x] ID3D11Device::CreateTexture2D  validates size, mip count, format (the
//                                    format table, dxgi_format.h), binds the
//                                    format allows, array size, usage, sample
//                                    count, cube and generate-mips options;
//                                    keeps every subresource (one copy per
//                                    sample) as undefined, one cleared value
//                                    or real bytes (ReadSubresource)
// [x] IDXGISwapChain::Present        accepts sync intervals 0..4, counts presents;
//                                    on the GL back end shows buffer 0 in the
//                                    window; writes asked screenshots
// [x] IDXGISwapChain::GetBuffer      buffer 0 only, as an ID3D11Texture2D
// [x] CreateDXGIFactory1, IDXGIFactory1::EnumAdapters1, IDXGIAdapter1::GetDesc1
//     and EnumOutputs, IDXGIOutput::GetDesc, MonitorFromWindow and
//     EnumDisplayDevicesA answer from the machine model (d3d11shim::Machine);
//     past the last adapter or output: DXGI_ERROR_NOT_FOUND. On the GL back
//     end the model's own adapter is the driver's renderer, flagged
//     DXGI_ADAPTER_FLAG_SOFTWARE where that is a software rasteriser; its
//     displays are the window system's screen where the engine gives one
//     (SetScreenDisplays)
// [x] IUnknown::QueryInterface       our own interface ids (IID_* below);
//                                    E_NOINTERFACE for any other, including
//                                    the later factory versions (IDXGIFactory4)
// [x] ID3D11Device::CheckFeatureSupport  THREADING, D3D11_OPTIONS, OPTIONS2
//                                    from the adapter's Features; others
//                                    E_INVALIDARG
// [x] ID3D11Device::CreateRenderTargetView  2D textures bound as render
//                                    targets (the back buffer)
// [x] IDXGISwapChain::Get/SetFullscreenState, GetDevice (IID_ID3D11Device,
//     IID_IDXGIDevice); IDXGIDevice::GetAdapter
// [x] IDXGIAdapter3::QueryVideoMemoryInfo  local: budget 7/8 of the video
//     memory, half available for reservation; non-local: zero. Only adapters
//     whose Features say dxgi14 answer IID_IDXGIAdapter3.
// [x] ID3D11InfoQueue (debug devices only): records break settings and the
//     stand-in's own validation messages; ID3D11Debug exists
// [x] ID3D11Device::CreateShaderResourceView, CreateUnorderedAccessView
//                                    buffer views (typed, structured, raw,
//                                    append, counter) with their format and
//                                    element range checked against the
//                                    buffer; views hold a resource reference
// [x] ID3D11Device::CreateTexture1D, CreateTexture3D  the 2D rules that
//                                    apply (no samples, no cube); a volume
//                                    mip keeps its depth slices together
// [x] texture views (d3d11_texture.cpp): shader-resource, render-target,
//     depth-stencil and unordered-access views of every dimension; the
//     format must be of the resource's family, ranges inside the resource,
//     the dimension the resource's (cube, multisampled) and the bind there
// [x] d3d11shim::ClearView  fills the subresources a view covers with one
//     texel, for the contexts' clears
// [x] state objects, shaders, input layouts: their own list below.
// [x] draws, dispatches, clears and mip generation: the context's list.
// Contexts, command lists, queries and device loss: their own list below.
//
// [x] back ends (d3d11shim::SetBackEnd): journal-only, or OpenGL 4.5 core
//     through EGL (d3d11_gl.cpp), where draws whose programs carry SPIR-V
//     write pixels; every resource's bytes stay the truth the other calls
//     and the read-outs see.
//
// Tests may make the next call of a name fail (d3d11shim::FailNext); the
// calls that check for it are journalled (d3d11shim::Journal).
//
// Objects are reference counted (AddRef / Release) and freed at count 0;
// d3d11shim::LiveObjects counts them per type.
// Threads: the device may be used from any thread; a context belongs to one.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "d3d11/dxgi_format.h"

typedef long HRESULT;
typedef unsigned int UINT;
typedef int BOOL;
typedef char16_t WCHAR;
typedef void* HMONITOR;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define DXGI_ERROR_INVALID_CALL ((HRESULT)0x887A0001L)
#define DXGI_ERROR_UNSUPPORTED ((HRESULT)0x887A0004L)
#define DXGI_ERROR_NOT_FOUND ((HRESULT)0x887A0002L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_POINTER ((HRESULT)0x80004003L)
#define MONITOR_DEFAULTTONULL 0
#define MONITOR_DEFAULTTOPRIMARY 1
#define MONITOR_DEFAULTTONEAREST 2
#define DISPLAY_DEVICE_ATTACHED_TO_DESKTOP 0x1
#define DISPLAY_DEVICE_PRIMARY_DEVICE 0x4
// HRESULT is the kit's 32-bit value held in a long: the sign is bit 31.
#define SUCCEEDED(hr) (((std::int32_t)(hr)) >= 0)
#define FAILED(hr) (((std::int32_t)(hr)) < 0)

#define D3D11_SDK_VERSION 7
#define D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION 16384
#define D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION 2048
#define D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT 4096
#define D3D11_REQ_RESOURCE_SIZE_IN_MEGABYTES_EXPRESSION_A_TERM 128
#define DXGI_MAX_SWAP_CHAIN_BUFFERS 16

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

enum D3D11_MAP : UINT {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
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

enum D3D11_RESOURCE_MISC_FLAG : UINT {
    D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1,
    D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4,
    D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS = 0x10,
    D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20,
    D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40,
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

enum DXGI_SWAP_CHAIN_FLAG : UINT {
    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2,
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

struct LUID {
    UINT LowPart;
    long HighPart;
};

struct RECT {
    long left;
    long top;
    long right;
    long bottom;
};

// DXGI_ADAPTER_DESC1::Flags: a software adapter (the kit's WARP, here a
// software rasteriser such as llvmpipe).
constexpr UINT DXGI_ADAPTER_FLAG_SOFTWARE = 2;

struct DXGI_ADAPTER_DESC1 {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    std::uint64_t DedicatedVideoMemory;
    std::uint64_t DedicatedSystemMemory;
    std::uint64_t SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
};

struct DXGI_OUTPUT_DESC {
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    UINT Rotation;
    HMONITOR Monitor;
};

struct DISPLAY_DEVICEA {
    UINT cb;
    char DeviceName[32];
    char DeviceString[128];
    UINT StateFlags;
    char DeviceID[128];
    char DeviceKey[128];
};

// Interface ids are our own: the address of a named constant.
typedef const char* REFIID;

namespace d3d11shim {
// The kinds of object the stand-in makes, for the live counts.
enum class ObjectType : UINT {
    Device,
    Context,
    SwapChain,
    Buffer,
    Texture2D,
    Factory,
    Adapter,
    Output,
    View,
    Texture1D,
    Texture3D,
    Other,
    State,
    Shader,
    InputLayout,
    Count
};
}  // namespace d3d11shim

class IUnknown {
public:
    UINT AddRef();
    // S_OK with a new reference when the object has the interface iid names.
    HRESULT QueryInterface(REFIID iid, void** object);
    UINT Release();
    // Stand-in only: one more reference unless the last one is already
    // gone (for caches that hold objects without a reference).
    bool TryAddRef();
    // Stand-in only: the kind of object, which names its one class for
    // buffers, textures and views, so the stand-in finds its records
    // without a cast through the type information on every draw.
    d3d11shim::ObjectType ShimType() const { return m_type; }

protected:
    IUnknown() : IUnknown(d3d11shim::ObjectType::Other) {}
    explicit IUnknown(d3d11shim::ObjectType type);
    virtual ~IUnknown();
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

private:
    friend class IDXGISwapChain;  // refuses to resize buffers still referenced

    // The interface ids this object answers to, null-terminated.
    virtual const REFIID* Interfaces() const;
    // Another object that answers iid for this one (a tear-off), with a new
    // reference; null when there is none.
    virtual IUnknown* TearOff(REFIID iid);

    // References may be dropped on any thread.
    std::atomic<std::uint32_t> m_refs{1};
    const d3d11shim::ObjectType m_type;
};

enum D3D11_RESOURCE_DIMENSION : UINT {
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

class ID3D11Resource : public IUnknown {
public:
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) const;

protected:
    using IUnknown::IUnknown;
};

class ID3D11Buffer : public ID3D11Resource {
public:
    void GetDesc(D3D11_BUFFER_DESC* desc) const;

protected:
    using ID3D11Resource::ID3D11Resource;
};

class ID3D11Texture2D : public ID3D11Resource {
public:
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) const;

protected:
    using ID3D11Resource::ID3D11Resource;
};

struct D3D11_TEXTURE1D_DESC {
    UINT Width;
    UINT MipLevels;  // 0: the full chain
    UINT ArraySize;
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_TEXTURE3D_DESC {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;  // 0: the full chain
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

class ID3D11Texture1D : public ID3D11Resource {
public:
    void GetDesc(D3D11_TEXTURE1D_DESC* desc) const;

protected:
    using ID3D11Resource::ID3D11Resource;
};

class ID3D11Texture3D : public ID3D11Resource {
public:
    void GetDesc(D3D11_TEXTURE3D_DESC* desc) const;

protected:
    using ID3D11Resource::ID3D11Resource;
};

class ID3D11DeviceContext;
class ID3D11Query;
struct D3D11_QUERY_DESC;

enum D3D11_FEATURE : UINT {
    D3D11_FEATURE_THREADING = 0,
    D3D11_FEATURE_DOUBLES = 1,
    D3D11_FEATURE_D3D11_OPTIONS = 5,
    D3D11_FEATURE_D3D11_OPTIONS2 = 14,
};

struct D3D11_FEATURE_DATA_THREADING {
    BOOL DriverConcurrentCreates;
    BOOL DriverCommandLists;
};

struct D3D11_FEATURE_DATA_D3D11_OPTIONS {
    BOOL OutputMergerLogicOp;
    BOOL UAVOnlyRenderingForcedSampleCount;
    BOOL DiscardAPIsSeenByDriver;
    BOOL FlagsForUpdateAndCopySeenByDriver;
    BOOL ClearView;
    BOOL CopyWithOverlap;
    BOOL ConstantBufferPartialUpdate;
    BOOL ConstantBufferOffsetting;
    BOOL MapNoOverwriteOnDynamicConstantBuffer;
    BOOL MapNoOverwriteOnDynamicBufferSRV;
    BOOL MultisampleRTVWithForcedSampleCountOne;
    BOOL SAD4ShaderInstructions;
    BOOL ExtendedDoublesShaderInstructions;
    BOOL ExtendedResourceSharing;
};

struct D3D11_FEATURE_DATA_D3D11_OPTIONS2 {
    BOOL PSSpecifiedStencilRefSupported;
    BOOL TypedUAVLoadAdditionalFormats;
    BOOL ROVsSupported;
    UINT ConservativeRasterizationTier;
    UINT TiledResourcesTier;
    BOOL MapOnDefaultTextures;
    BOOL StandardSwizzle;
    BOOL UnifiedMemoryArchitecture;
};

// Views of buffers and textures. The mip, slice and element arguments of
// each dimension are the kit's.
struct D3D11_TEX1D_VIEW {
    UINT MipSlice;
};
struct D3D11_TEX1D_ARRAY_VIEW {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX2DMS_VIEW {
    UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_VIEW {
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX3D_TARGET_VIEW {
    UINT MipSlice;
    UINT FirstWSlice;
    UINT WSize;  // -1 (all ones): every slice from FirstWSlice on
};
struct D3D11_MIPS_VIEW {
    UINT MostDetailedMip;
    UINT MipLevels;  // -1 (all ones): every mip from MostDetailedMip on
};
struct D3D11_MIPS_ARRAY_VIEW {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_CUBE_ARRAY_VIEW {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT First2DArrayFace;
    UINT NumCubes;
};
typedef D3D11_TEX1D_VIEW D3D11_TEX2D_RTV;

enum D3D11_RTV_DIMENSION : UINT {
    D3D11_RTV_DIMENSION_UNKNOWN = 0,
    D3D11_RTV_DIMENSION_BUFFER = 1,
    D3D11_RTV_DIMENSION_TEXTURE1D = 2,
    D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_RTV_DIMENSION_TEXTURE3D = 8,
};

struct D3D11_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    union {
        D3D11_TEX1D_VIEW Texture2D;
        D3D11_TEX1D_VIEW Texture1D;
        D3D11_TEX1D_ARRAY_VIEW Texture1DArray;
        D3D11_TEX1D_ARRAY_VIEW Texture2DArray;
        D3D11_TEX2DMS_VIEW Texture2DMS;
        D3D11_TEX2DMS_ARRAY_VIEW Texture2DMSArray;
        D3D11_TEX3D_TARGET_VIEW Texture3D;
    };
};

enum D3D11_DSV_DIMENSION : UINT {
    D3D11_DSV_DIMENSION_UNKNOWN = 0,
    D3D11_DSV_DIMENSION_TEXTURE1D = 1,
    D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
    D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};

enum D3D11_DSV_FLAG : UINT {
    D3D11_DSV_READ_ONLY_DEPTH = 0x1,
    D3D11_DSV_READ_ONLY_STENCIL = 0x2,
};

struct D3D11_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    UINT Flags;  // D3D11_DSV_FLAG
    union {
        D3D11_TEX1D_VIEW Texture1D;
        D3D11_TEX1D_ARRAY_VIEW Texture1DArray;
        D3D11_TEX1D_VIEW Texture2D;
        D3D11_TEX1D_ARRAY_VIEW Texture2DArray;
        D3D11_TEX2DMS_VIEW Texture2DMS;
        D3D11_TEX2DMS_ARRAY_VIEW Texture2DMSArray;
    };
};

enum D3D11_SRV_DIMENSION : UINT {
    D3D11_SRV_DIMENSION_UNKNOWN = 0,
    D3D11_SRV_DIMENSION_BUFFER = 1,
    D3D11_SRV_DIMENSION_TEXTURE1D = 2,
    D3D11_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
    D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = 10,
    D3D11_SRV_DIMENSION_BUFFEREX = 11,
};

enum D3D11_BUFFEREX_SRV_FLAG : UINT {
    D3D11_BUFFEREX_SRV_FLAG_RAW = 0x1,
};

struct D3D11_BUFFER_SRV {
    UINT FirstElement;
    UINT NumElements;
};
struct D3D11_BUFFEREX_SRV {
    UINT FirstElement;
    UINT NumElements;
    UINT Flags;
};

struct D3D11_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    union {
        D3D11_BUFFER_SRV Buffer;
        D3D11_BUFFEREX_SRV BufferEx;
        D3D11_MIPS_VIEW Texture1D;
        D3D11_MIPS_ARRAY_VIEW Texture1DArray;
        D3D11_MIPS_VIEW Texture2D;
        D3D11_MIPS_ARRAY_VIEW Texture2DArray;
        D3D11_TEX2DMS_VIEW Texture2DMS;
        D3D11_TEX2DMS_ARRAY_VIEW Texture2DMSArray;
        D3D11_MIPS_VIEW Texture3D;
        D3D11_MIPS_VIEW TextureCube;
        D3D11_CUBE_ARRAY_VIEW TextureCubeArray;
    };
};

enum D3D11_UAV_DIMENSION : UINT {
    D3D11_UAV_DIMENSION_UNKNOWN = 0,
    D3D11_UAV_DIMENSION_BUFFER = 1,
    D3D11_UAV_DIMENSION_TEXTURE1D = 2,
    D3D11_UAV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_UAV_DIMENSION_TEXTURE2D = 4,
    D3D11_UAV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_UAV_DIMENSION_TEXTURE3D = 8,
};

enum D3D11_BUFFER_UAV_FLAG : UINT {
    D3D11_BUFFER_UAV_FLAG_RAW = 0x1,
    D3D11_BUFFER_UAV_FLAG_APPEND = 0x2,
    D3D11_BUFFER_UAV_FLAG_COUNTER = 0x4,
};

struct D3D11_BUFFER_UAV {
    UINT FirstElement;
    UINT NumElements;
    UINT Flags;
};

struct D3D11_UNORDERED_ACCESS_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_UAV_DIMENSION ViewDimension;
    union {
        D3D11_BUFFER_UAV Buffer;
        D3D11_TEX1D_VIEW Texture1D;
        D3D11_TEX1D_ARRAY_VIEW Texture1DArray;
        D3D11_TEX1D_VIEW Texture2D;
        D3D11_TEX1D_ARRAY_VIEW Texture2DArray;
        D3D11_TEX3D_TARGET_VIEW Texture3D;
    };
};

// Every view keeps a reference to its resource.
namespace d3d11shim::detail {
struct ViewRecord;
}

class ID3D11View : public IUnknown {
public:
    // Adds a reference to the viewed resource.
    void GetResource(ID3D11Resource** resource);
    // Stand-in only: the view's record, set by the view's class.
    d3d11shim::detail::ViewRecord* ShimRecord() const { return m_record; }

protected:
    using IUnknown::IUnknown;
    d3d11shim::detail::ViewRecord* m_record = nullptr;
};

class ID3D11RenderTargetView : public ID3D11View {
public:
    void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) const;

protected:
    using ID3D11View::ID3D11View;
};

class ID3D11DepthStencilView : public ID3D11View {
public:
    void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) const;

protected:
    using ID3D11View::ID3D11View;
};

class ID3D11ShaderResourceView : public ID3D11View {
public:
    void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) const;

protected:
    using ID3D11View::ID3D11View;
};

class ID3D11UnorderedAccessView : public ID3D11View {
public:
    void GetDesc(D3D11_UNORDERED_ACCESS_VIEW_DESC* desc) const;

protected:
    using ID3D11View::ID3D11View;
};

enum D3D11_MESSAGE_SEVERITY : UINT {
    D3D11_MESSAGE_SEVERITY_CORRUPTION = 0,
    D3D11_MESSAGE_SEVERITY_ERROR = 1,
    D3D11_MESSAGE_SEVERITY_WARNING = 2,
    D3D11_MESSAGE_SEVERITY_INFO = 3,
    D3D11_MESSAGE_SEVERITY_MESSAGE = 4,
};

typedef UINT D3D11_MESSAGE_ID;

class ID3D11InfoQueue : public IUnknown {
public:
    HRESULT SetBreakOnID(D3D11_MESSAGE_ID id, BOOL enable);
    BOOL GetBreakOnID(D3D11_MESSAGE_ID id);
    HRESULT SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity, BOOL enable);
    BOOL GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity);
    std::uint64_t GetNumStoredMessages();
};

class ID3D11Debug : public IUnknown {};

// ---------------------------------------------------------------------------
// State objects, shaders and input layouts (d3d11_state.cpp, d3d11_shader.cpp).
//
// [x] Create{Blend,DepthStencil,Rasterizer,Sampler}State  validate the
//     description; equal descriptions give the same object (one more
//     reference); at most 4,096 unique objects of each kind live on a device,
//     then E_OUTOFMEMORY
// [x] Create{Vertex,Pixel,Hull,Domain,Geometry,Compute}Shader  the bytecode
//     is our own container (d3d11_bytecode.h): it must parse and its program
//     type must be the call's; class linkage must be null
// [x] CreateInputLayout  needs vertex-shader bytecode (null refused); every
//     element is validated, and every input of the shader's signature must be
//     fed by an element of a matching component type

enum D3D11_BLEND : UINT {
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
    D3D11_BLEND_SRC1_COLOR = 16,
    D3D11_BLEND_INV_SRC1_COLOR = 17,
    D3D11_BLEND_SRC1_ALPHA = 18,
    D3D11_BLEND_INV_SRC1_ALPHA = 19,
};

enum D3D11_BLEND_OP : UINT {
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};

enum D3D11_COLOR_WRITE_ENABLE : UINT { D3D11_COLOR_WRITE_ENABLE_ALL = 0xF };

struct D3D11_RENDER_TARGET_BLEND_DESC {
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    unsigned char RenderTargetWriteMask;
    unsigned char pad_[3];  // the kit's padding, named so records compare byte for byte
};

struct D3D11_BLEND_DESC {
    BOOL AlphaToCoverageEnable;
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

enum D3D11_COMPARISON_FUNC : UINT {
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};

enum D3D11_DEPTH_WRITE_MASK : UINT { D3D11_DEPTH_WRITE_MASK_ZERO = 0, D3D11_DEPTH_WRITE_MASK_ALL = 1 };

enum D3D11_STENCIL_OP : UINT {
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8,
};

struct D3D11_DEPTH_STENCILOP_DESC {
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};

struct D3D11_DEPTH_STENCIL_DESC {
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    unsigned char StencilReadMask;
    unsigned char StencilWriteMask;
    unsigned char pad_[2];
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

enum D3D11_FILL_MODE : UINT { D3D11_FILL_WIREFRAME = 2, D3D11_FILL_SOLID = 3 };
enum D3D11_CULL_MODE : UINT { D3D11_CULL_NONE = 1, D3D11_CULL_FRONT = 2, D3D11_CULL_BACK = 3 };

struct D3D11_RASTERIZER_DESC {
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    BOOL FrontCounterClockwise;
    int DepthBias;
    float DepthBiasClamp;
    float SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

enum D3D11_FILTER : UINT {
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
    D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
    D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
    D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
    D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
    D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR = 0x95,
    D3D11_FILTER_COMPARISON_ANISOTROPIC = 0xD5,
};

enum D3D11_TEXTURE_ADDRESS_MODE : UINT {
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
    D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

#define D3D11_FLOAT32_MAX 3.402823466e+38f
#define D3D11_REQ_MAXANISOTROPY 16
#define D3D11_REQ_BLEND_OBJECT_COUNT_PER_DEVICE 4096
#define D3D11_REQ_DEPTH_STENCIL_OBJECT_COUNT_PER_DEVICE 4096
#define D3D11_REQ_RASTERIZER_OBJECT_COUNT_PER_DEVICE 4096
#define D3D11_REQ_SAMPLER_OBJECT_COUNT_PER_DEVICE 4096

struct D3D11_SAMPLER_DESC {
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    float MipLODBias;
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    float BorderColor[4];
    float MinLOD;
    float MaxLOD;
};

template <class Desc>
class ID3D11StateT : public IUnknown {
public:
    void GetDesc(Desc* desc) const;

protected:
    using IUnknown::IUnknown;
};
class ID3D11BlendState : public ID3D11StateT<D3D11_BLEND_DESC> {
protected:
    using ID3D11StateT::ID3D11StateT;
};
class ID3D11DepthStencilState : public ID3D11StateT<D3D11_DEPTH_STENCIL_DESC> {
protected:
    using ID3D11StateT::ID3D11StateT;
};
class ID3D11RasterizerState : public ID3D11StateT<D3D11_RASTERIZER_DESC> {
protected:
    using ID3D11StateT::ID3D11StateT;
};
class ID3D11SamplerState : public ID3D11StateT<D3D11_SAMPLER_DESC> {
protected:
    using ID3D11StateT::ID3D11StateT;
};

class ID3D11ClassLinkage : public IUnknown {};
class ID3D11ClassInstance : public IUnknown {};

// Every shader kind; the program type its bytecode must carry
// (d3d11shim::ShaderType).
class ID3D11DeviceChild : public IUnknown {
protected:
    using IUnknown::IUnknown;
};
class ID3D11VertexShader : public ID3D11DeviceChild {
protected:
    using ID3D11DeviceChild::ID3D11DeviceChild;
};
class ID3D11PixelShader : public ID3D11DeviceChild {
protected:
    using ID3D11DeviceChild::ID3D11DeviceChild;
};
class ID3D11HullShader : public ID3D11DeviceChild {
protected:
    using ID3D11DeviceChild::ID3D11DeviceChild;
};
class ID3D11DomainShader : public ID3D11DeviceChild {
protected:
    using ID3D11DeviceChild::ID3D11DeviceChild;
};
class ID3D11GeometryShader : public ID3D11DeviceChild {
protected:
    using ID3D11DeviceChild::ID3D11DeviceChild;
};
class ID3D11ComputeShader : public ID3D11DeviceChild {
protected:
    using ID3D11DeviceChild::ID3D11DeviceChild;
};

enum D3D11_INPUT_CLASSIFICATION : UINT {
    D3D11_INPUT_PER_VERTEX_DATA = 0,
    D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

#define D3D11_APPEND_ALIGNED_ELEMENT 0xffffffff
#define D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT 32
#define D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT 32

struct D3D11_INPUT_ELEMENT_DESC {
    const char* SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    UINT InstanceDataStepRate;
};
// Stream-format packs store these as the images of a 64-bit process.
static_assert(sizeof(D3D11_INPUT_ELEMENT_DESC) == 32);

class ID3D11InputLayout : public ID3D11DeviceChild {
protected:
    using ID3D11DeviceChild::ID3D11DeviceChild;
};

class ID3D11Device : public IUnknown {
public:
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                         ID3D11Buffer** buffer);
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture2D** texture);
    // initialData: one entry per subresource (mip + slice * mips); a volume
    // mip's entry also gives its SysMemSlicePitch.
    HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture1D** texture);
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture3D** texture);
    D3D_FEATURE_LEVEL GetFeatureLevel() const;
    // Adds a reference to the immediate context.
    void GetImmediateContext(ID3D11DeviceContext** context);
    HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT dataSize);
    // Texture views: desc null views the whole texture in its format (which
    // then must not be typeless); a format UNKNOWN in desc takes the
    // texture's. Buffer views need desc.
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view);
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view);
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view);
    HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                      ID3D11UnorderedAccessView** view);
    // Contexts, queries and device loss (d3d11_context.cpp, d3d11_query.cpp).
    HRESULT CreateDeferredContext(UINT flags, ID3D11DeviceContext** context);
    HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query);
    // S_OK, or why the device was lost (d3d11shim::RemoveDevice).
    HRESULT GetDeviceRemovedReason();
    // State objects, shaders and input layouts.
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state);
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state);
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state);
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state);
    HRESULT CreateVertexShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader);
    HRESULT CreatePixelShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader);
    HRESULT CreateHullShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                             ID3D11HullShader** shader);
    HRESULT CreateDomainShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                               ID3D11DomainShader** shader);
    HRESULT CreateGeometryShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                                 ID3D11GeometryShader** shader);
    HRESULT CreateComputeShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                                ID3D11ComputeShader** shader);
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* vsCode,
                              std::size_t vsSize, ID3D11InputLayout** layout);

protected:
    using IUnknown::IUnknown;
};

class IDXGIOutput;

class IDXGISwapChain : public IUnknown {
public:
    HRESULT Present(UINT syncInterval, UINT flags);
    HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT flags);
    // Only buffer 0 exists to the caller; riid names the interface wanted.
    HRESULT GetBuffer(UINT buffer, const void* riid, void** surface);
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) const;
    // The stand-in has one output per swap chain: target is always null.
    HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target);
    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target);
    // IID_ID3D11Device or IID_IDXGIDevice.
    HRESULT GetDevice(REFIID iid, void** device);

protected:
    using IUnknown::IUnknown;
};

class IDXGIOutput : public IUnknown {
public:
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) const;

protected:
    using IUnknown::IUnknown;
};

class IDXGIAdapter : public IUnknown {
public:
    HRESULT EnumOutputs(UINT output, IDXGIOutput** out);

protected:
    using IUnknown::IUnknown;
};

class IDXGIAdapter1 : public IDXGIAdapter {
public:
    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) const;

protected:
    using IDXGIAdapter::IDXGIAdapter;
};

class IDXGIFactory1 : public IUnknown {
public:
    HRESULT EnumAdapters1(UINT adapter, IDXGIAdapter1** out);

protected:
    using IUnknown::IUnknown;
};

enum DXGI_MEMORY_SEGMENT_GROUP : UINT {
    DXGI_MEMORY_SEGMENT_GROUP_LOCAL = 0,
    DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL = 1,
};

struct DXGI_QUERY_VIDEO_MEMORY_INFO {
    std::uint64_t Budget;
    std::uint64_t CurrentUsage;
    std::uint64_t AvailableForReservation;
    std::uint64_t CurrentReservation;
};

class IDXGIAdapter3 : public IDXGIAdapter1 {
public:
    HRESULT QueryVideoMemoryInfo(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group, DXGI_QUERY_VIDEO_MEMORY_INFO* info);

protected:
    using IDXGIAdapter1::IDXGIAdapter1;
};

// The kit's GetAdapter gives an IDXGIAdapter; ours its IDXGIAdapter1.
class IDXGIDevice : public IUnknown {
public:
    HRESULT GetAdapter(IDXGIAdapter1** adapter);
};

// ---------------------------------------------------------------------------
// Contexts, command lists, queries and device loss.
//
// [x] ID3D11DeviceContext            immediate and deferred; each tracks the
//                                    bound views, targets and constant
//                                    buffers (holding references) with the
//                                    kit's hazard rule: binding a resource
//                                    as output unbinds its shader-resource
//                                    views, and a view of a resource bound
//                                    as output is not bound. The immediate
//                                    context acts on storage at once; a
//                                    deferred one records (holding
//                                    references) until FinishCommandList.
// [x] FinishCommandList(FALSE)       deferred only (INVALID_CALL on the
//                                    immediate one); clears the deferred
//                                    state; DEVICE_REMOVED on a lost device;
//                                    FailNext can make it E_OUTOFMEMORY
// [x] ExecuteCommandList             immediate only; replays, then clears
//                                    the immediate state (FALSE)
// [x] ID3D11Query                    TIMESTAMP, TIMESTAMP_DISJOINT: stamps of
//                                    a virtual clock that advances by one
//                                    tick per command the immediate context
//                                    runs (query Begin and End are not
//                                    commands); GetData gives S_FALSE until
//                                    the immediate context has flushed
//                                    d3d11shim::SetQueryLatency times
//                                    (Flush and Present) since the End;
//                                    on the GL back end the GPU's clock in
//                                    nanoseconds, S_FALSE until it has them
// [x] Present                        journals "Present" and keeps the sync
//                                    interval; DEVICE_REMOVED or RESET once
//                                    the device is lost; counts as a flush
// [x] ResizeBuffers                  INVALID_CALL while anything (a view, a
//                                    binding) still references a buffer
// [x] bindings (d3d11_draw.cpp)       input assembler, the six stages'
//                                    shaders, resources, constant buffers and
//                                    samplers, blend, depth-stencil (with its
//                                    reference), rasterizer, viewports and
//                                    scissors; render targets of one size and
//                                    sample count (else refused, with an
//                                    info-queue message); a read-only depth
//                                    view leaves its resource readable
// [x] draws                          refused with an info-queue message
//                                    without a vertex shader, a topology, a
//                                    layout feeding the shader's inputs, or
//                                    with vertex or index reads outside their
//                                    buffers (indices read from the buffer);
//                                    journalled (d3d11shim::DrawJournal) and
//                                    counted as writes to every output
// [x] dispatches                     run the compute shader's CPU kernel;
//                                    DispatchIndirect reads the buffer
// [x] UAV and depth clears, GenerateMips on real bytes
// [ ] what a draw writes: targets count a write, their bytes stay
// [ ] indirect draws, stream output, predication, tessellation rules

#define DXGI_ERROR_DEVICE_REMOVED ((HRESULT)0x887A0005L)
#define DXGI_ERROR_DEVICE_HUNG ((HRESULT)0x887A0006L)
#define DXGI_ERROR_DEVICE_RESET ((HRESULT)0x887A0007L)
#define DXGI_ERROR_WAS_STILL_DRAWING ((HRESULT)0x887A000AL)
#define DXGI_ERROR_DRIVER_INTERNAL_ERROR ((HRESULT)0x887A0020L)
#define D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT 8
#define D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT 128
#define D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT 14
#define D3D11_1_UAV_SLOT_COUNT 8

enum D3D11_DEVICE_CONTEXT_TYPE : UINT {
    D3D11_DEVICE_CONTEXT_IMMEDIATE = 0,
    D3D11_DEVICE_CONTEXT_DEFERRED = 1,
};

enum D3D11_QUERY : UINT {
    D3D11_QUERY_EVENT = 0,
    D3D11_QUERY_OCCLUSION = 1,
    D3D11_QUERY_TIMESTAMP = 2,
    D3D11_QUERY_TIMESTAMP_DISJOINT = 3,
};

struct D3D11_QUERY_DESC {
    D3D11_QUERY Query;
    UINT MiscFlags;
};

struct D3D11_QUERY_DATA_TIMESTAMP_DISJOINT {
    std::uint64_t Frequency;
    BOOL Disjoint;
};

enum D3D11_ASYNC_GETDATA_FLAG : UINT {
    D3D11_ASYNC_GETDATA_DONOTFLUSH = 0x1,
};

class ID3D11DepthStencilView;

class ID3D11Asynchronous : public IUnknown {
public:
    UINT GetDataSize() const;

protected:
    using IUnknown::IUnknown;
};

class ID3D11Query : public ID3D11Asynchronous {
public:
    void GetDesc(D3D11_QUERY_DESC* desc) const;

protected:
    using ID3D11Asynchronous::ID3D11Asynchronous;
};

class ID3D11CommandList : public IUnknown {
protected:
    using IUnknown::IUnknown;
};

struct D3D11_MAPPED_SUBRESOURCE {
    void* pData;
    UINT RowPitch;
    UINT DepthPitch;
};

struct D3D11_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

enum D3D11_PRIMITIVE_TOPOLOGY : UINT {
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ = 10,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ = 11,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ = 12,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ = 13,
    D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST = 33,
    D3D11_PRIMITIVE_TOPOLOGY_32_CONTROL_POINT_PATCHLIST = 64,
};

enum D3D11_CLEAR_FLAG : UINT {
    D3D11_CLEAR_DEPTH = 0x1,
    D3D11_CLEAR_STENCIL = 0x2,
};

struct D3D11_VIEWPORT {
    float TopLeftX;
    float TopLeftY;
    float Width;
    float Height;
    float MinDepth;
    float MaxDepth;
};
typedef RECT D3D11_RECT;

#define D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE 16
#define D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT 16
#define D3D11_CS_DISPATCH_MAX_THREAD_GROUPS_PER_DIMENSION 65535
#define D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL 0xffffffff
#define D3D11_KEEP_UNORDERED_ACCESS_VIEWS 0xffffffff

class ID3D11DeviceContext : public IUnknown {
public:
    // Binding (d3d11_draw.cpp). Every call is journalled by its name when
    // made; a deferred context's take effect when its list executes.
    void IASetInputLayout(ID3D11InputLayout* layout);
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
    void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets);
    // format R16_UINT or R32_UINT (checked when a draw reads it).
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset);
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void HSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void DSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void GSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void HSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void DSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void GSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void VSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void HSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void DSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void GSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void CSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    // factor null: all ones.
    void OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT sampleMask);
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef);
    void RSSetState(ID3D11RasterizerState* state);
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports);
    void RSSetScissorRects(UINT count, const D3D11_RECT* rects);
    // Pixel-stage UAVs in slots firstUav.. (at least the target count);
    // D3D11_KEEP_* leaves that half as bound.
    void OMSetRenderTargetsAndUnorderedAccessViews(UINT targetCount, ID3D11RenderTargetView* const* targets,
                                                   ID3D11DepthStencilView* depth, UINT firstUav, UINT uavCount,
                                                   ID3D11UnorderedAccessView* const* uavs, const UINT* initialCounts);

    // Draws check what is bound (see d3d11shim::DrawRecord); a failed check
    // sends a message to the info queue and draws nothing.
    void Draw(UINT vertexCount, UINT startVertex);
    void DrawIndexed(UINT indexCount, UINT startIndex, int baseVertex);
    void DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex, UINT startInstance);
    void DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT startIndex, int baseVertex, UINT startInstance);
    // Needs a compute shader; any group count 0 does nothing, over 65,535
    // is refused. Runs the shader's CPU kernel (d3d11shim::RegisterKernel).
    void Dispatch(UINT x, UINT y, UINT z);
    // Three UINT group counts at offset (a multiple of 4) of a buffer made
    // with DRAWINDIRECT_ARGS, read when the dispatch runs.
    void DispatchIndirect(ID3D11Buffer* args, UINT offset);

    // Each value cast to the view format's channel width (the bits kept,
    // not converted); raw and structured buffer views take values[0] per 32
    // bits.
    void ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* view, const UINT values[4]);
    // Each value converted as a render-target clear would.
    void ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* view, const float values[4]);
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, unsigned char stencil);
    // Box-filters each mip of the view's range from the one above (2x2
    // average, an odd edge folded in). Needs a texture made with
    // GENERATE_MIPS and render-target and shader-resource binds; else an
    // info-queue message and nothing changes.
    void GenerateMips(ID3D11ShaderResourceView* view);

    void Flush();
    D3D11_DEVICE_CONTEXT_TYPE GetType() const;
    // Unbinds everything.
    void ClearState();

    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth);
    // Adds a reference to each view given back.
    void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views, ID3D11DepthStencilView** depth);
    void VSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void CSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void PSGetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView** views);
    void CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* views,
                                   const UINT* initialCounts);
    void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void CSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4]);

    void Begin(ID3D11Asynchronous* query);
    void End(ID3D11Asynchronous* query);
    // S_OK with the data, S_FALSE while not ready; INVALID_CALL for a query
    // never ended, or on a deferred context.
    HRESULT GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags);

    // Deferred contexts only (INVALID_CALL on the immediate one).
    HRESULT FinishCommandList(BOOL restoreDeferredState, ID3D11CommandList** list);
    // Immediate context only.
    void ExecuteCommandList(ID3D11CommandList* list, BOOL restoreContextState);

    // CPU transfers (d3d11_transfer.cpp). READ, WRITE and READ_WRITE need
    // the CPU access and the immediate context; WRITE_DISCARD and
    // NO_OVERWRITE need DYNAMIC usage, and a discard hands out memory
    // filled with 0xCD. A deferred context maps only those two; its writes
    // reach the resource when the list executes (NO_OVERWRITE continues the
    // list's own discard). A subresource is mapped once at a time.
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped);
    void Unmap(ID3D11Resource* resource, UINT subresource);
    // Same kind, size, sample count and format family; the destination not
    // IMMUTABLE. Invalid calls do nothing, as the kit's.
    void CopyResource(ID3D11Resource* dst, ID3D11Resource* src);
    // box null: the whole source subresource. Regions that do not fit both
    // sides, or cross compressed blocks, do nothing.
    void CopySubresourceRegion(ID3D11Resource* dst, UINT dstSubresource, UINT dstX, UINT dstY, UINT dstZ,
                               ID3D11Resource* src, UINT srcSubresource, const D3D11_BOX* box);
    // Multisampled source into single-sampled destination of the same size:
    // each texel the average of its samples (8-bit, 16-bit and 32-bit
    // channels of normalised, integer and float formats).
    void ResolveSubresource(ID3D11Resource* dst, UINT dstSubresource, ID3D11Resource* src, UINT srcSubresource,
                            DXGI_FORMAT format);
    // The hidden counter of an append or counter view as 4 bytes at
    // dstOffset (a multiple of 4) of a buffer.
    void CopyStructureCount(ID3D11Buffer* dst, UINT dstOffset, ID3D11UnorderedAccessView* src);

protected:
    using IUnknown::IUnknown;
};

namespace d3d11shim {
// The device is lost from now on; reason is what GetDeviceRemovedReason
// answers (DXGI_ERROR_DEVICE_REMOVED, _HUNG, _RESET, _DRIVER_INTERNAL_ERROR).
void RemoveDevice(ID3D11Device* device, HRESULT reason);
// Flushes of the immediate context a query waits after its End before its
// data is ready (0 at start: at once).
void SetQueryLatency(UINT flushes);
// What timestamp-disjoint queries report (1,000,000 ticks a second and not
// disjoint at start).
void SetTimestampFrequency(std::uint64_t frequency, bool disjoint);
// The immediate context's virtual clock, in ticks.
std::uint64_t ContextClock(const ID3D11DeviceContext* context);
// Commands a command list holds.
UINT CommandCount(const ID3D11CommandList* list);
// The sync intervals the swap chain presented with, in order (the most
// recent 2,048 at least).
std::vector<UINT> PresentIntervals(const IDXGISwapChain* swapChain);
// Leaves exclusive full screen as the system does when the user switches
// away (the swap chain notices, the caller learns at its next look).
void LoseFullscreen(IDXGISwapChain* swapChain);
namespace detail {
// The immediate context of a new device.
ID3D11DeviceContext* NewImmediateContext(ID3D11Device* device);
// The resource a view looks at, without a reference; null for anything
// else.
ID3D11Resource* ViewedResource(IUnknown* view);
// Counts a flush of the device's immediate context (Present flushes).
void CountFlush(ID3D11Device* device);
// The swap chain over a new device (dxgi.cpp), and its buffers (d3d11.cpp).
HRESULT NewSwapChain(const DXGI_SWAP_CHAIN_DESC& desc, ID3D11Device* device, IDXGISwapChain** swapChain);
HRESULT NewSwapChainBuffer(const DXGI_SWAP_CHAIN_DESC& desc, ID3D11Texture2D** buffer);
bool IsSwapChainFormat(DXGI_FORMAT format);
inline bool IsFlip(DXGI_SWAP_EFFECT e) {
    return e == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL || e == DXGI_SWAP_EFFECT_FLIP_DISCARD;
}
}  // namespace detail
}  // namespace d3d11shim

// The interface identities the stand-in knows.
extern const char IID_IUnknown[];
extern const char IID_ID3D11Texture2D[];
extern const char IID_IDXGIFactory1[];
extern const char IID_IDXGIAdapter[];
extern const char IID_IDXGIAdapter1[];
extern const char IID_IDXGIOutput[];
extern const char IID_IDXGIAdapter3[];
extern const char IID_IDXGIDevice[];
extern const char IID_ID3D11Device[];
extern const char IID_ID3D11InfoQueue[];
extern const char IID_ID3D11Debug[];

HRESULT CreateDXGIFactory1(REFIID iid, void** factory);
// The display holding the window; flags as the kit's MONITOR_DEFAULTTO*.
HMONITOR MonitorFromWindow(void* window, UINT flags);
// device null: the display adapters; else the monitors of that device.
BOOL EnumDisplayDevicesA(const char* device, UINT index, DISPLAY_DEVICEA* out, UINT flags);
// The kit's name of a result, for logs ("E_INVALIDARG"); "unknown HRESULT" else.
const char* HResultText(HRESULT hr);

HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                      ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                      ID3D11DeviceContext** immediateContext);

// Shim-only read-outs, for tests and leak checks.
namespace d3d11shim {

// The machine the stand-in pretends to be: its adapters and their displays.
struct Display {
    std::string name;  // "\\\\.\\DISPLAY1"
    std::string monitor;
    RECT desktop;
    bool primary;
    bool attached = true;  // to the desktop
};
// The adapter's answers to feature queries.
struct Features {
    bool concurrentCreates = true;
    bool commandLists = true;
    bool logicOps = true;
    bool options2 = true;  // answers D3D11_OPTIONS2 at all
    bool typedUavLoads = false;
    bool psStencilRef = false;
    bool rovs = false;
    bool dxgi14 = true;  // IDXGIAdapter3
};
struct Adapter {
    std::string description;
    UINT vendorId;
    UINT deviceId;
    LUID luid;  // also how a plugged-in display finds its adapter
    std::uint64_t videoMemory;
    D3D_FEATURE_LEVEL maxLevel;
    std::vector<Display> displays;
    UINT revision = 0;
    UINT subSysId = 0;
    std::uint64_t systemMemory = 0;
    std::uint64_t sharedMemory = 0;
    Features features = {};
    bool software = false;  // DXGI_ADAPTER_FLAG_SOFTWARE
};
struct Machine {
    std::vector<Adapter> adapters;
    // Global index over every adapter's displays of the one holding windows;
    // -1 when windows are on no display.
    int windowDisplay = 0;
};
// One 2,048 MiB adapter with one 1920x1080 display.
Machine DefaultMachine();
// Replaces the machine. Factories keep the adapters they were made with;
// an adapter's outputs are the current machine's (displays come and go).
void SetMachine(const Machine& machine);
// The default machine again, as at the start (what GetMachine says of it).
void ResetMachine();
// The machine as callers see it: until SetMachine, the default one, whose
// adapter on the GL back end is the GL driver's renderer (its description,
// and DXGI_ADAPTER_FLAG_SOFTWARE for llvmpipe and softpipe) and whose
// displays are the screen's given to SetScreenDisplays.
Machine GetMachine();
// The displays of the window system's screen (the engine reads them from
// the display its window opens on), first the one holding windows; they
// replace the default machine's. Empty: back to its 1920x1080 one.
void SetScreenDisplays(const std::vector<Display>& displays);

// The next call of that name (as in the journal) returns hr.
void FailNext(const char* call, HRESULT hr);
// Runs action when the next call of that name starts (say, to plug in a
// display while the caller is between two enumerations).
void BeforeNext(const char* call, std::function<void()> action);
// Names of the journalled calls since the last ClearJournal (the most
// recent 4,096 at least).
std::vector<std::string> Journal();
void ClearJournal();

namespace detail {
// Journals the call; the failure set for it by FailNext, else S_OK. The
// journal keeps name itself: a text that lasts as long (a literal).
HRESULT Call(const char* name);
// The machine record behind an adapter object and its machine index; false
// when the object is not one of the stand-in's adapters.
bool AdapterRecord(const IUnknown* adapter, Adapter* record, int* index);
// A new adapter object for machine adapter index (as it is now); null when
// the machine has no such adapter.
IDXGIAdapter1* NewAdapter(int index);
}  // namespace detail

// What a vendor driver's device creation reports in place of the kit's level.
void SetFeatureLevel(ID3D11Device* device, D3D_FEATURE_LEVEL level);
// The levels the last D3D11CreateDeviceAndSwapChain call asked for.
std::vector<D3D_FEATURE_LEVEL> LastRequestedLevels();
// An info queue's messages, in order (the stand-in's validation texts).
std::vector<std::string> InfoQueueMessages(ID3D11InfoQueue* queue);

// Objects alive in the process, of any kind or of one.
long LiveObjects();
long LiveObjects(ObjectType type);
// Presents and flushes accepted by a swap chain or context.
UINT PresentCount(const IDXGISwapChain* swapChain);
UINT FlushCount(const ID3D11DeviceContext* context);
// Bytes a buffer or texture keeps (every subresource).
std::uint64_t ResourceBytes(const ID3D11Resource* resource);
// Names a shader's program for the log lines about it (its pack, technique,
// pass and stage), before it is drawn; the first name given stays. False
// for anything but a shader.
bool NameShader(IUnknown* shader, const char* name);
// How one sample of a texture subresource was last filled.
enum class RegionKind : UINT { Undefined, Cleared, Bytes };
// One sample of a texture subresource (mip + slice * mips) as rows of
// pixels or blocks, packed (a volume mip: each depth slice in turn);
// Undefined regions read as zeros. False past the texture's subresources or
// samples, and for anything but a texture.
bool ReadSubresource(const ID3D11Resource* texture, UINT subresource, UINT sample, std::vector<unsigned char>* bytes,
                     RegionKind* kind);
// What the contexts' clears do to storage: every sample of every
// subresource the view covers becomes one cleared texel (the view format's
// blockBytes); a volume view's W range keeps the mip's other depth slices.
// False (nothing changed) for a null view or a short texel.
bool ClearView(ID3D11View* view, const void* texel, UINT texelBytes);
// The texel a render-target clear with colour rgba writes, and the one a
// depth-stencil clear writes; false for formats the stand-in cannot encode.
bool EncodeColour(DXGI_FORMAT format, const float rgba[4], unsigned char texel[16]);
bool EncodeDepthStencil(DXGI_FORMAT format, float depth, unsigned char stencil, unsigned char texel[16]);
// A buffer's bytes (null for other objects), for reading back.
const void* BufferBytes(const ID3D11Buffer* buffer);
// A texture's first subresource when it holds real bytes, else null.
const void* TextureBytes(const ID3D11Texture2D* texture);

// Draws and dispatches that passed their checks, as the immediate context
// ran them (a deferred context's when its list executed). Objects are
// identities only: the journal holds no references.
enum class Stage : UINT { Vertex, Pixel, Compute, Hull, Domain, Geometry, Count };
struct BoundObject {
    Stage stage;
    UINT slot;
    const void* object;
};
struct ConstantSnapshot {
    Stage stage;
    UINT slot;
    const void* buffer;
    std::vector<unsigned char> bytes;  // the buffer's contents when the call ran
};
struct DrawRecord {
    std::string call;                  // "Draw", "DrawIndexed", ..., "Dispatch", "DispatchIndirect"
    UINT args[5] = {};                 // the call's arguments in order (base vertex as its bits);
                                       // a dispatch's group counts, indirect ones as read
    bool deferred = false;             // recorded on a deferred context
    std::vector<std::string> markers;  // the submitting thread's open D3DPERF names
    const void* shaders[UINT(Stage::Count)] = {};
    const void* inputLayout = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    std::vector<BoundObject> vertexBuffers;  // slot: the input slot
    const void* indexBuffer = nullptr;
    std::vector<BoundObject> resources, samplers, unorderedAccess;
    std::vector<ConstantSnapshot> constants;
    const void* renderTargets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    const void* depthStencil = nullptr;
    const void* blendState = nullptr;
    const void* depthStencilState = nullptr;
    UINT stencilRef = 0;
    const void* rasterizerState = nullptr;
    UINT viewports = 0, scissors = 0;
};
// The most recent 4,096 at least, oldest first.
std::vector<DrawRecord> DrawJournal();
void ClearDrawJournal();

// What a CPU kernel sees of the compute stage when its dispatch runs.
struct KernelView {
    ID3D11DeviceContext* context;
    ID3D11UnorderedAccessView* const* uavs;      // D3D11_1_UAV_SLOT_COUNT
    ID3D11ShaderResourceView* const* resources;  // D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT
    ID3D11Buffer* const* constants;              // D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT
};
using Kernel = std::function<void(const KernelView& view, UINT x, UINT y, UINT z)>;
// Compute bytecode naming name runs kernel at each dispatch; an empty
// kernel forgets the name. A named kernel not registered runs nothing.
void RegisterKernel(const std::string& name, Kernel kernel);
// The bytes a buffer view covers (from its first element to the buffer's
// end), writable; null for texture views.
unsigned char* ViewBufferBytes(IUnknown* view, std::size_t* size);
// Times a resource was written by a draw, dispatch, clear or mip generation.
std::uint64_t WriteGeneration(const ID3D11Resource* resource);

// What devices made from now on draw with. Journal-only (the start) checks
// and journals every call and writes no pixel; GL also runs the draws whose
// programs carry SPIR-V on OpenGL 4.5 (llvmpipe where there is no GPU),
// reading the resources' bytes and writing their targets' bytes back.
// Until SetBackEnd, the developer setting TAVIK_D3D11 ("gl", "journal")
// chooses, GL when it is unset; where GL cannot start that choice becomes
// journal-only (the start's failure logged once, as a warning). GL chosen
// by SetBackEnd stays: device creation fails with DXGI_ERROR_UNSUPPORTED.
enum class BackEnd : UINT { JournalOnly, GL };
void SetBackEnd(BackEnd backEnd);
BackEnd GetBackEnd();
// For a run whose frames nothing reads (no display): journal-only from now
// on, unless SetBackEnd or TAVIK_D3D11 chose a back end or TAVIK_SCREENSHOT
// asks for frames; true when it took journal-only.
bool ChooseJournalUnlessAsked();
// The back end a device was made with.
BackEnd DeviceBackEnd(const ID3D11Device* device);
// Jobs the GL back end's render thread has run (0 before it starts): a
// frame of draws on the immediate context is one, run when its results
// are needed.
std::uint64_t GlJobs();

// Screenshots: the next frame any swap chain presents is written to path as
// an RGB PNG (through a temporary file renamed over it); an empty path
// cancels. Frames of the GL back end also show in the swap chain's window.
void WriteNextFrame(const std::string& path);
// Where the GL back end's frames go: the swap chain's OutputWindow gives
// the buffer a frame of width x height pixels goes into (0xXXRRGGBB words,
// the top byte no colour, rows top down of *stride words; null: not shown),
// and shows it once filled. The engine hands its window layer's here; a
// sink without both: frames are not shown. A frame drawn on the GPU goes
// from there into the buffer with no copy between.
struct FrameSink {
    std::uint32_t* (*buffer)(void* window, int width, int height, int* stride) = nullptr;
    void (*show)(void* window) = nullptr;
};
void SetFrameSink(const FrameSink& sink);
// The developer setting TAVIK_SCREENSHOT=N writes the process's Nth present
// (from 1) as "screenshot.png" in the user folder; N,M,... writes each of
// those presents as "screenshot_N.png" (a frame of a moving camera can be
// caught mid-fade, or a few seconds of a run caught every few frames: a
// test judges several). False for anything but
// increasing frame numbers from 1 to kMaxScreenshotFrame, at most
// kMaxScreenshots of them, separated by commas.
constexpr UINT kMaxScreenshotFrame = 100000000;
constexpr std::size_t kMaxScreenshots = 128;
bool ParseScreenshotSetting(const char* text, std::vector<UINT>* frames);
// Whether a frame is to be written: TAVIK_SCREENSHOT names frames, or
// WriteNextFrame is waiting for one.
bool ScreenshotsAsked();
// A back buffer's pixels as 0x00RRGGBB words, rows top down (8-bit, 10-bit
// and half-float swap-chain formats); false for other textures.
bool FramePixels(const ID3D11Texture2D* buffer, std::vector<std::uint32_t>* pixels, UINT* width, UINT* height);
bool EncodePng(const std::vector<std::uint32_t>& pixels, UINT width, UINT height, std::vector<unsigned char>* png);
namespace detail {
// Present's part: the frame into the frame sink when toWindow, and into
// the asked screenshot file.
void ShowFrame(ID3D11Texture2D* buffer, void* window, bool toWindow);
}  // namespace detail
}  // namespace d3d11shim
