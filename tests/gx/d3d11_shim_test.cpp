// The Direct3D 11 shim keeps real state and answers bad input with the
// kit's failure results.
#include <gtest/gtest.h>

#include <cstring>

#include "d3d11/d3d11.h"

namespace {

struct ShimDevice {
    ShimDevice() {
        DXGI_SWAP_CHAIN_DESC sc{};
        sc.BufferDesc.Width = 64;
        sc.BufferDesc.Height = 32;
        sc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sc.SampleDesc = {1, 0};
        sc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sc.BufferCount = 2;
        sc.OutputWindow = this;
        sc.Windowed = 1;
        sc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        desc = sc;
        result = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                               D3D11_SDK_VERSION, &sc, &swapChain, &device, &level, &context);
    }
    ~ShimDevice() {
        if (context) context->Release();
        if (swapChain) swapChain->Release();
        if (device) device->Release();
    }
    DXGI_SWAP_CHAIN_DESC desc{};
    HRESULT result;
    IDXGISwapChain* swapChain = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL level{};
};

TEST(D3D11Shim, DeviceCreationValidatesItsArguments) {
    const long before = d3d11shim::LiveObjects();
    {
        ShimDevice d;
        ASSERT_EQ(d.result, S_OK);
        EXPECT_EQ(d.level, D3D_FEATURE_LEVEL_11_0);  // the first of the default list
        EXPECT_EQ(d.device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
    }
    EXPECT_EQ(d3d11shim::LiveObjects(), before);

    ID3D11Device* device = nullptr;
    int adapter = 0;
    const D3D_FEATURE_LEVEL onlyTwelve[] = {D3D_FEATURE_LEVEL_12_0};
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 6, nullptr,
                                            nullptr, &device, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0x8000, nullptr, 0,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(&adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
              DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_SOFTWARE, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, onlyTwelve, 1,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
              DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d11shim::LiveObjects(), before);
}

TEST(D3D11Shim, SwapChainDescriptionsAreChecked) {
    ShimDevice good;
    ASSERT_EQ(good.result, S_OK);
    struct Case {
        const char* what;
        void (*spoil)(DXGI_SWAP_CHAIN_DESC&);
        HRESULT expected;
    };
    const Case cases[] = {
        {"no window", [](DXGI_SWAP_CHAIN_DESC& d) { d.OutputWindow = nullptr; }, DXGI_ERROR_INVALID_CALL},
        {"no size", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Width = 0; }, DXGI_ERROR_INVALID_CALL},
        {"one flip buffer", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferCount = 1; }, E_INVALIDARG},
        {"depth format", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Format = DXGI_FORMAT_D32_FLOAT; }, E_INVALIDARG},
        {"no output usage", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferUsage = DXGI_USAGE_SHADER_INPUT; }, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        DXGI_SWAP_CHAIN_DESC d = good.desc;
        c.spoil(d);
        IDXGISwapChain* swapChain = nullptr;
        ID3D11Device* device = nullptr;
        EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                                D3D11_SDK_VERSION, &d, &swapChain, &device, nullptr, nullptr),
                  c.expected)
            << c.what;
        EXPECT_EQ(swapChain, nullptr);
        EXPECT_EQ(device, nullptr);
    }
}

TEST(D3D11Shim, ResourceDescriptionsFollowTheKitsRules) {
    ShimDevice d;
    ASSERT_EQ(d.result, S_OK);
    const unsigned char bytes[64] = {};
    const D3D11_SUBRESOURCE_DATA init{bytes, 16, 0};
    struct BufferCase {
        const char* what;
        D3D11_BUFFER_DESC desc;
        bool withData;
        HRESULT expected;
    };
    const BufferCase buffers[] = {
        {"vertex", {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, false, S_OK},
        {"dynamic constant",
         {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0},
         false,
         S_OK},
        {"empty", {0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, false, E_INVALIDARG},
        {"constant not 16", {60, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0}, false, E_INVALIDARG},
        {"constant and vertex",
         {64, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_VERTEX_BUFFER, 0, 0, 0},
         false,
         E_INVALIDARG},
        {"dynamic unwritable", {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, false, E_INVALIDARG},
        {"immutable without data", {64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, false, E_INVALIDARG},
        {"immutable", {64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, true, S_OK},
        {"staging bound",
         {64, D3D11_USAGE_STAGING, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_READ, 0, 0},
         false,
         E_INVALIDARG},
    };
    for (const BufferCase& c : buffers) {
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(d.device->CreateBuffer(&c.desc, c.withData ? &init : nullptr, &buffer), c.expected) << c.what;
        EXPECT_EQ(buffer != nullptr, c.expected == S_OK) << c.what;
        if (buffer) buffer->Release();
    }
    // A null output only validates.
    const D3D11_BUFFER_DESC ok{64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    EXPECT_EQ(d.device->CreateBuffer(&ok, nullptr, nullptr), S_FALSE);

    D3D11_TEXTURE2D_DESC t{};
    t.Width = 4;
    t.Height = 4;
    t.MipLevels = 1;
    t.ArraySize = 1;
    t.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    t.SampleDesc = {1, 0};
    t.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    unsigned char pixels[64];
    for (int i = 0; i < 64; ++i) pixels[i] = static_cast<unsigned char>(i);
    const D3D11_SUBRESOURCE_DATA texInit{pixels, 16, 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&t, &texInit, &texture), S_OK);
    EXPECT_EQ(std::memcmp(d3d11shim::TextureBytes(texture), pixels, 64), 0);
    EXPECT_EQ(d3d11shim::ResourceBytes(texture), 64u);
    texture->Release();

    const D3D11_SUBRESOURCE_DATA shortPitch{pixels, 8, 0};
    EXPECT_EQ(d.device->CreateTexture2D(&t, &shortPitch, &texture), E_INVALIDARG);
    t.Format = DXGI_FORMAT_BC1_UNORM;
    t.Width = 6;  // block formats come in whole blocks
    EXPECT_EQ(d.device->CreateTexture2D(&t, nullptr, &texture), E_INVALIDARG);
    t.Width = 8;
    t.MipLevels = 0;  // the full chain: 8x4, 4x2, 2x1, 1x1
    ASSERT_EQ(d.device->CreateTexture2D(&t, nullptr, &texture), S_OK);
    D3D11_TEXTURE2D_DESC back{};
    texture->GetDesc(&back);
    EXPECT_EQ(back.MipLevels, 4u);
    EXPECT_EQ(d3d11shim::ResourceBytes(texture), 16u + 8u + 8u + 8u);
    texture->Release();
}

TEST(D3D11Shim, PresentAndResizeFollowTheKit) {
    ShimDevice d;
    ASSERT_EQ(d.result, S_OK);
    EXPECT_EQ(d.swapChain->Present(1, 0), S_OK);
    EXPECT_EQ(d.swapChain->Present(5, 0), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(d3d11shim::PresentCount(d.swapChain), 1u);

    void* surface = nullptr;
    EXPECT_EQ(d.swapChain->GetBuffer(0, "IUnknown", &surface), E_NOINTERFACE);
    EXPECT_EQ(d.swapChain->GetBuffer(1, IID_ID3D11Texture2D, &surface), DXGI_ERROR_INVALID_CALL);
    ASSERT_EQ(d.swapChain->GetBuffer(0, IID_ID3D11Texture2D, &surface), S_OK);
    // Refused while the application holds the buffer.
    EXPECT_EQ(d.swapChain->ResizeBuffers(0, 128, 64, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    static_cast<ID3D11Texture2D*>(surface)->Release();
    EXPECT_EQ(d.swapChain->ResizeBuffers(0, 128, 64, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    DXGI_SWAP_CHAIN_DESC desc{};
    d.swapChain->GetDesc(&desc);
    EXPECT_EQ(desc.BufferDesc.Width, 128u);
    EXPECT_EQ(desc.BufferDesc.Height, 64u);
    EXPECT_EQ(d.swapChain->ResizeBuffers(1, 0, 0, DXGI_FORMAT_UNKNOWN, 0), E_INVALIDARG);  // flip needs two
}

}  // namespace
