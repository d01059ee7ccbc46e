// The Direct3D 11 shim keeps real state and answers bad input with the
// kit's failure results.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "d3d11/d3d11.h"

namespace {

// A device, its context and a 64x32 two-buffer flip swap chain, released when the object goes out
// of scope. Creation may fail, so tests check result before using the pointers. Those that count
// live objects put it in an inner block, so that it is gone before they count again.
struct ShimDevice {
    ShimDevice() {
        DXGI_SWAP_CHAIN_DESC sc{};
        sc.BufferDesc.Width = 64;
        sc.BufferDesc.Height = 32;
        sc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sc.SampleDesc = {1, 0};
        sc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sc.BufferCount = 2;
        // The shim wants a non-null window, and no test here shows a frame in one, so any address
        // will do.
        sc.OutputWindow = this;
        sc.Windowed = 1;
        sc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        // Kept so that a test can copy a description known to be good and spoil one field of it.
        desc = sc;
        // Stored rather than asserted, because ASSERT cannot be used in a constructor and one test
        // expects the failure.
        result = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                               D3D11_SDK_VERSION, &sc, &swapChain, &device, &level, &context);
    }
    // The checks cover a failed creation, which leaves null pointers, and a test that released a
    // member early and set it to null.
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

TEST(D3D11Shim, FailureResultsAreNegative) {
    // The kit's results are 32-bit; the stand-in keeps them in a long.
    for (HRESULT hr : {E_INVALIDARG, E_OUTOFMEMORY, E_FAIL, DXGI_ERROR_UNSUPPORTED, DXGI_ERROR_NOT_FOUND})
        EXPECT_TRUE(FAILED(hr) && !SUCCEEDED(hr)) << HResultText(hr);
    // S_FALSE is 1: not negative, so it counts as success. Code that needs to tell it from S_OK
    // must compare directly.
    EXPECT_TRUE(SUCCEEDED(S_OK) && SUCCEEDED(S_FALSE));
}

TEST(D3D11Shim, DeviceCreationValidatesItsArguments) {
    // Other tests may have left objects alive, so counts are compared with this one rather than
    // with zero.
    const long before = d3d11shim::LiveObjects();
    {
        // The inner block releases everything before the count is read again.
        ShimDevice d;
        ASSERT_EQ(d.result, S_OK);
        EXPECT_EQ(d.level, D3D_FEATURE_LEVEL_11_0);  // the first of the default list
        EXPECT_EQ(d.device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
    }
    EXPECT_EQ(d3d11shim::LiveObjects(), before);

    ID3D11Device* device = nullptr;
    const D3D_FEATURE_LEVEL onlyTwelve[] = {D3D_FEATURE_LEVEL_12_0};
    // Everything but the SDK version, 6 in place of D3D11_SDK_VERSION, is acceptable. The calls
    // below likewise each get one thing wrong.
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 6, nullptr,
                                            nullptr, &device, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0x8000, nullptr, 0,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
              E_INVALIDARG);
    // UNKNOWN is the driver type of an explicit adapter only.
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                            nullptr, nullptr, &device, nullptr, nullptr),
              E_INVALIDARG);
    // A software driver needs a module handle, which is null here.
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_SOFTWARE, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
              E_INVALIDARG);
    // The list is well formed but asks for more than the default adapter has, so the answer is
    // unsupported rather than invalid.
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, onlyTwelve, 1,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
              DXGI_ERROR_UNSUPPORTED);
    // The five refused calls shared this variable, so none of them handed out a device. The count
    // below shows that none left one behind either.
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d11shim::LiveObjects(), before);
}

TEST(D3D11Shim, SwapChainDescriptionsAreChecked) {
    // Its success proves the base description valid, so each refusal below comes from the one
    // field that was spoilt.
    ShimDevice good;
    ASSERT_EQ(good.result, S_OK);
    struct Case {
        const char* what;
        void (*spoil)(DXGI_SWAP_CHAIN_DESC&);
        HRESULT expected;
    };
    // Two kinds of refusal: a missing window or size is an invalid call, while a bad buffer count,
    // format or usage is an invalid argument.
    const Case cases[] = {
        {"no window", [](DXGI_SWAP_CHAIN_DESC& d) { d.OutputWindow = nullptr; }, DXGI_ERROR_INVALID_CALL},
        {"no size", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Width = 0; }, DXGI_ERROR_INVALID_CALL},
        {"one flip buffer", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferCount = 1; }, E_INVALIDARG},
        {"depth format", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Format = DXGI_FORMAT_D32_FLOAT; }, E_INVALIDARG},
        {"no output usage", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferUsage = DXGI_USAGE_SHADER_INPUT; }, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one spoilt field does not carry over to the next.
        DXGI_SWAP_CHAIN_DESC d = good.desc;
        c.spoil(d);
        IDXGISwapChain* swapChain = nullptr;
        ID3D11Device* device = nullptr;
        EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                                D3D11_SDK_VERSION, &d, &swapChain, &device, nullptr, nullptr),
                  c.expected)
            << c.what;
        // The device's own arguments were fine, yet it is not handed out either: the call gives
        // both objects or neither.
        EXPECT_EQ(swapChain, nullptr);
        EXPECT_EQ(device, nullptr);
    }
}

TEST(D3D11Shim, ResourceDescriptionsFollowTheKitsRules) {
    ShimDevice d;
    ASSERT_EQ(d.result, S_OK);
    // As long as the 64-byte immutable buffer that is filled from it. The pitch of 16 in init has
    // no meaning for a buffer.
    const unsigned char bytes[64] = {};
    const D3D11_SUBRESOURCE_DATA init{bytes, 16, 0};
    struct BufferCase {
        const char* what;
        D3D11_BUFFER_DESC desc;
        bool withData;
        HRESULT expected;
    };
    // The columns are byte width, usage, bind flags, CPU access, misc flags and structure stride.
    // Misc 0x40 asks for a structured buffer, 0x20 for raw views, and 0x60 for both. A stride of
    // 12 divides 96 into 8 elements but leaves 4 over in 100. The size 65552 is 65536 + 16, still
    // a multiple of 16, so only the upper limit can refuse it.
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
        {"structured", {96, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0x40, 12}, false, S_OK},
        {"structured stride not dividing",
         {100, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0x40, 12},
         false,
         E_INVALIDARG},
        {"structured stride 0", {96, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0x40, 0}, false, E_INVALIDARG},
        {"structured vertex", {96, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0x40, 12}, false, E_INVALIDARG},
        {"raw without views", {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0x20, 0}, false, E_INVALIDARG},
        {"raw and structured", {96, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0x60, 12}, false, E_INVALIDARG},
        {"dynamic unordered",
         {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_UNORDERED_ACCESS, D3D11_CPU_ACCESS_WRITE, 0, 0},
         false,
         E_INVALIDARG},
        {"default with CPU write",
         {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0},
         false,
         E_INVALIDARG},
        {"constant at most 65536",
         {65552, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0},
         false,
         E_INVALIDARG},
    };
    for (const BufferCase& c : buffers) {
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(d.device->CreateBuffer(&c.desc, c.withData ? &init : nullptr, &buffer), c.expected) << c.what;
        // The output is filled exactly when the call succeeds, never on a refusal.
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
    // Every byte differs, so a shifted or repeated row would fail the comparison.
    for (int i = 0; i < 64; ++i) pixels[i] = static_cast<unsigned char>(i);
    // 4 pixels of 4 bytes make a row of 16 bytes, and 4 rows fill the 64.
    const D3D11_SUBRESOURCE_DATA texInit{pixels, 16, 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&t, &texInit, &texture), S_OK);
    EXPECT_EQ(std::memcmp(d3d11shim::TextureBytes(texture), pixels, 64), 0);
    EXPECT_EQ(d3d11shim::ResourceBytes(texture), 64u);
    texture->Release();

    // A pitch of 8 holds only two of a row's four pixels, so rows would overlap.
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
    // BC1 stores 8 bytes for each 4x4 block. 8x4 is two blocks, and 4x2, 2x1 and 1x1 each round up
    // to a whole one, 40 bytes in all.
    EXPECT_EQ(d3d11shim::ResourceBytes(texture), 16u + 8u + 8u + 8u);
    texture->Release();
}

TEST(D3D11Shim, TextureOptionsAndSampleCounts) {
    ShimDevice d;
    ASSERT_EQ(d.result, S_OK);
    struct Case {
        const char* what;
        UINT size, mips, array, samples, binds, misc;
        HRESULT expected;
    };
    const UINT rt = D3D11_BIND_RENDER_TARGET, sr = D3D11_BIND_SHADER_RESOURCE;
    // Most refused rows differ in one column from an accepted one. Generated mips need both a
    // render target and a shader view, and a cube's array size must be a multiple of 6, so 12
    // makes two cubes and 5 none. Multisampled textures take 4 samples but not 3, a single mip
    // level, and no unordered access. A mip count of 0 asks for the full chain.
    const Case cases[] = {
        {"generate mips", 16, 0, 1, 1, rt | sr, D3D11_RESOURCE_MISC_GENERATE_MIPS, S_OK},
        {"generate mips without target", 16, 0, 1, 1, sr, D3D11_RESOURCE_MISC_GENERATE_MIPS, E_INVALIDARG},
        {"generate mips without view", 16, 0, 1, 1, rt, D3D11_RESOURCE_MISC_GENERATE_MIPS, E_INVALIDARG},
        {"cube", 16, 1, 6, 1, sr, D3D11_RESOURCE_MISC_TEXTURECUBE, S_OK},
        {"cube array of 2", 16, 1, 12, 1, sr, D3D11_RESOURCE_MISC_TEXTURECUBE, S_OK},
        {"cube of 5 faces", 16, 1, 5, 1, sr, D3D11_RESOURCE_MISC_TEXTURECUBE, E_INVALIDARG},
        {"unknown option", 16, 1, 1, 1, sr, 0x10, E_INVALIDARG},
        {"4 samples", 16, 1, 1, 4, rt, 0, S_OK},
        {"3 samples", 16, 1, 1, 3, rt, 0, E_INVALIDARG},
        {"samples with mips", 16, 2, 1, 4, rt, 0, E_INVALIDARG},
        {"samples with unordered access", 16, 1, 1, 4, D3D11_BIND_UNORDERED_ACCESS, 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        D3D11_TEXTURE2D_DESC t{};
        t.Width = c.size;
        t.Height = c.size;
        t.MipLevels = c.mips;
        t.ArraySize = c.array;
        t.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        t.SampleDesc = {c.samples, 0};
        t.BindFlags = c.binds;
        t.MiscFlags = c.misc;
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(d.device->CreateTexture2D(&t, nullptr, &texture), c.expected) << c.what;
        if (texture) texture->Release();
    }
}

// Every subresource reads back as it was given; targets without data stay
// undefined, one region per sample; compressed rows are rows of blocks.
TEST(D3D11Shim, SubresourcesReadBack) {
    ShimDevice d;
    ASSERT_EQ(d.result, S_OK);
    D3D11_TEXTURE2D_DESC t{};
    t.Width = 8;
    t.Height = 8;
    t.MipLevels = 2;
    t.ArraySize = 2;
    t.Format = DXGI_FORMAT_BC1_UNORM;
    t.SampleDesc = {1, 0};
    t.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    t.Usage = D3D11_USAGE_IMMUTABLE;
    // BC1: 8x8 is 2 rows of 2 blocks (16 bytes a row), 4x4 one block.
    std::vector<unsigned char> data[4];
    // Ordered by slice, then mip: index = mip + slice * 2. Entries 0 and 2 are therefore the 8x8
    // levels, and 1 and 3 the 4x4 ones.
    D3D11_SUBRESOURCE_DATA init[4];
    for (UINT i = 0; i < 4; ++i) {
        const UINT pitch = i % 2 == 0 ? 16 : 8, rows = i % 2 == 0 ? 2 : 1;
        // The fill values 0x10, 0x20, 0x30 and 0x40 tell the four apart, so a mixed-up index
        // cannot pass.
        data[i].assign(pitch * rows + 4, static_cast<unsigned char>(0x10 * (i + 1)));  // + pitch padding
        init[i] = {data[i].data(), pitch, 0};
    }
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&t, init, &texture), S_OK);
    for (UINT i = 0; i < 4; ++i) {
        std::vector<unsigned char> back;
        d3d11shim::RegionKind kind{};
        ASSERT_TRUE(d3d11shim::ReadSubresource(texture, i, 0, &back, &kind)) << i;
        EXPECT_EQ(kind, d3d11shim::RegionKind::Bytes);
        // 2 rows of 16 bytes give 32, and a single block gives 8. The four extra bytes supplied at
        // the end do not come back.
        EXPECT_EQ(back, std::vector<unsigned char>(i % 2 == 0 ? 32 : 8, static_cast<unsigned char>(0x10 * (i + 1))));
    }
    // Two slices of two mips end at index 3, and a texture with one sample has only sample 0. Both
    // outputs may be null when only the answer matters.
    EXPECT_FALSE(d3d11shim::ReadSubresource(texture, 4, 0, nullptr, nullptr));
    EXPECT_FALSE(d3d11shim::ReadSubresource(texture, 0, 1, nullptr, nullptr));
    texture->Release();

    // A 4x MSAA target of 2048x2048 RGBA16F stores nothing until written.
    t = {};
    // Stored in full this would take 2048 * 2048 * 8 bytes * 4 samples, which is 128 MiB.
    t.Width = 2048;
    t.Height = 2048;
    t.MipLevels = 1;
    t.ArraySize = 1;
    t.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
    t.SampleDesc = {4, 0};
    t.BindFlags = D3D11_BIND_RENDER_TARGET;
    ASSERT_EQ(d.device->CreateTexture2D(&t, nullptr, &texture), S_OK);
    EXPECT_EQ(d3d11shim::TextureBytes(texture), nullptr);
    for (UINT sample = 0; sample < 4; ++sample) {
        // Starts as the wrong kind, so that Undefined must have come from the call.
        d3d11shim::RegionKind kind = d3d11shim::RegionKind::Bytes;
        EXPECT_TRUE(d3d11shim::ReadSubresource(texture, 0, sample, nullptr, &kind));
        EXPECT_EQ(kind, d3d11shim::RegionKind::Undefined);
    }
    // Samples run from 0 to 3.
    EXPECT_FALSE(d3d11shim::ReadSubresource(texture, 0, 4, nullptr, nullptr));
    texture->Release();
}

TEST(D3D11Shim, PresentAndResizeFollowTheKit) {
    ShimDevice d;
    ASSERT_EQ(d.result, S_OK);
    EXPECT_EQ(d.swapChain->Present(1, 0), S_OK);
    // The sync interval goes up to 4. The refused call is not counted, so the count below stays at
    // 1.
    EXPECT_EQ(d.swapChain->Present(5, 0), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(d3d11shim::PresentCount(d.swapChain), 1u);

    void* surface = nullptr;
    // The buffer is given out only as the texture interface here; even the base interface is
    // refused.
    EXPECT_EQ(d.swapChain->GetBuffer(0, "IUnknown", &surface), E_NOINTERFACE);
    // The chain was made with two buffers, yet only buffer 0 can be fetched.
    EXPECT_EQ(d.swapChain->GetBuffer(1, IID_ID3D11Texture2D, &surface), DXGI_ERROR_INVALID_CALL);
    ASSERT_EQ(d.swapChain->GetBuffer(0, IID_ID3D11Texture2D, &surface), S_OK);
    // Refused while the application holds the buffer.
    EXPECT_EQ(d.swapChain->ResizeBuffers(0, 128, 64, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    // Gives up the reference that blocked the resize. The identical call then succeeds, so the
    // outstanding buffer was the only obstacle.
    static_cast<ID3D11Texture2D*>(surface)->Release();
    // Zero buffers and an unknown format mean keep what the chain has, so only the size changes.
    EXPECT_EQ(d.swapChain->ResizeBuffers(0, 128, 64, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    DXGI_SWAP_CHAIN_DESC desc{};
    d.swapChain->GetDesc(&desc);
    EXPECT_EQ(desc.BufferDesc.Width, 128u);
    EXPECT_EQ(desc.BufferDesc.Height, 64u);
    EXPECT_EQ(d.swapChain->ResizeBuffers(1, 0, 0, DXGI_FORMAT_UNKNOWN, 0), E_INVALIDARG);  // flip needs two
}

// A present with a sync interval returns at that many vertical blanks of a
// 60 Hz display; without one it does not wait. Only the least time is
// checked: a loaded machine makes any present later, never earlier.
TEST(D3D11Shim, PresentsWaitForTheirVerticalBlanks) {
    struct Case {
        UINT interval;
        int presents;
        double leastSeconds;
    };
    // The first present may return at once, so only the gaps after it count. Seven presents at
    // interval 1 have 6 gaps of one blank, and four at interval 2 have 3 gaps of two: 6 blanks
    // either way, or 0.1 seconds.
    const Case cases[] = {{1, 7, 6.0 / 60.0}, {2, 4, 6.0 / 60.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        // A new swap chain for each case, so that no earlier present affects its timing.
        ShimDevice d;
        ASSERT_EQ(d.result, S_OK);
        // From before the first: a present that wakes late moves the next
        // ones' blanks no earlier.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < c.presents; ++i) ASSERT_EQ(d.swapChain->Present(c.interval, 0), S_OK);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // One millisecond of slack for clock and timer rounding, so 0.099 seconds is enough.
        EXPECT_GE(took.count(), c.leastSeconds - 0.001);
    }
    // A hundred presents without a sync interval take less than one blank each.
    ShimDevice d;
    ASSERT_EQ(d.result, S_OK);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(d.swapChain->Present(0, 0), S_OK);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 100.0 / 60.0);
}

// Restores the default machine and a clean journal around a test.
struct MachineRig {
    // The journal is shared by the whole process and still holds earlier tests' calls, so a test
    // that compares it exactly needs it emptied first.
    MachineRig() { d3d11shim::ClearJournal(); }
    ~MachineRig() {
        // This sets a machine explicitly, which is not the same as ResetMachine: one that was set
        // ignores the window system's displays.
        d3d11shim::SetMachine(d3d11shim::DefaultMachine());
        d3d11shim::ClearJournal();
    }
};

// Cuts each character to a char, which is right for the ASCII names used here. It lets wide DXGI
// names be compared with the narrow ones from EnumDisplayDevicesA.
std::string Narrow(const WCHAR* text) {
    std::string out;
    for (; *text; ++text) out += char(*text);
    return out;
}

TEST(D3D11Shim, DefaultMachineHasOneAdapterWithOneDisplay) {
    MachineRig rig;
    // The factory, adapter and output below must all be gone when this is compared again.
    const long live = d3d11shim::LiveObjects();
    IDXGIFactory1* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter1* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    DXGI_ADAPTER_DESC1 desc{};
    ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
    // 2048 MiB written in bytes.
    EXPECT_EQ(desc.DedicatedVideoMemory, 2048ull << 20);
    EXPECT_FALSE(Narrow(desc.Description).empty());
    IDXGIOutput* output = nullptr;
    ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
    DXGI_OUTPUT_DESC out{};
    ASSERT_EQ(output->GetDesc(&out), S_OK);
    EXPECT_EQ(out.DesktopCoordinates.right - out.DesktopCoordinates.left, 1920);
    EXPECT_EQ(out.DesktopCoordinates.bottom - out.DesktopCoordinates.top, 1080);
    // With MONITOR_DEFAULTTONULL a window on no display gives null, so equality means that this
    // output is the one holding windows.
    EXPECT_EQ(out.Monitor, MonitorFromWindow(nullptr, MONITOR_DEFAULTTONULL));

    // Starts non-null on purpose, so the null check shows that the failed call cleared it. It is
    // only a second name for output and takes no reference.
    IDXGIOutput* none = output;
    EXPECT_EQ(adapter->EnumOutputs(1, &none), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    IDXGIAdapter1* noAdapter = adapter;
    EXPECT_EQ(factory->EnumAdapters1(1, &noAdapter), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(noAdapter, nullptr);

    DISPLAY_DEVICEA dev{};
    // The caller states the structure's size before the call, as Windows requires.
    dev.cb = sizeof(dev);
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 0, &dev, 0));
    // The DXGI output and the display device list must agree on the name, which is how a caller
    // matches one with the other.
    EXPECT_EQ(Narrow(out.DeviceName), dev.DeviceName);
    EXPECT_TRUE(dev.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE);
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 1, &dev, 0));

    // Release returns the references left. Zero each time shows that none of the three was leaked
    // or still held by another.
    EXPECT_EQ(output->Release(), 0u);
    EXPECT_EQ(adapter->Release(), 0u);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(d3d11shim::LiveObjects(), live);
}

// The window system's screen gives the default machine its displays, the
// first one holding windows; a machine of the caller's keeps its own, and an
// empty screen brings back the 1920x1080 one.
TEST(D3D11Shim, TheScreensDisplaysAreTheDefaultMachines) {
    MachineRig rig;
    // An earlier test's rig ends by setting a machine explicitly, and such a machine ignores the
    // screen. Without this reset the displays below would not show.
    d3d11shim::ResetMachine();
    // The rectangles are left, top, right, bottom. The second display starts where the first ends
    // and is 2944 - 1024 = 1920 wide.
    d3d11shim::SetScreenDisplays({{"\\\\.\\DISPLAY1", "screen", {0, 0, 1024, 768}, true},
                                  {"\\\\.\\DISPLAY2", "HDMI-1", {1024, 0, 2944, 1080}, false}});
    // Lists the first adapter's outputs as text such as "name 1024x768", with " *" after the one
    // that holds windows. It makes a new factory each time, so every call sees the machine as it
    // is then.
    auto outputs = [] {
        std::vector<std::string> found;
        IDXGIFactory1* factory = nullptr;
        EXPECT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
        IDXGIAdapter1* adapter = nullptr;
        EXPECT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
        IDXGIOutput* output = nullptr;
        // The first index past the last output returns an error, which ends the loop.
        for (UINT i = 0; adapter->EnumOutputs(i, &output) == S_OK; ++i) {
            DXGI_OUTPUT_DESC d{};
            EXPECT_EQ(output->GetDesc(&d), S_OK);
            const RECT& r = d.DesktopCoordinates;
            found.push_back(Narrow(d.DeviceName) + " " + std::to_string(r.right - r.left) + "x" +
                            std::to_string(r.bottom - r.top) + (d.Monitor == MonitorFromWindow(nullptr, 0) ? " *" : ""));
            output->Release();
        }
        adapter->Release();
        factory->Release();
        return found;
    };
    EXPECT_EQ(outputs(), (std::vector<std::string>{"\\\\.\\DISPLAY1 1024x768 *", "\\\\.\\DISPLAY2 1920x1080"}));
    // The same default, but now set by the caller, so the screen's two displays are no longer
    // used.
    d3d11shim::SetMachine(d3d11shim::DefaultMachine());
    EXPECT_EQ(outputs(), (std::vector<std::string>{"\\\\.\\DISPLAY1 1920x1080 *"}));
    d3d11shim::ResetMachine();
    // The screen's displays are shared state that the rig does not restore, so emptying them also
    // cleans up for later tests.
    d3d11shim::SetScreenDisplays({});
    EXPECT_EQ(outputs(), (std::vector<std::string>{"\\\\.\\DISPLAY1 1920x1080 *"}));
}

TEST(D3D11Shim, QueryInterfaceAnswersOnlyTheObjectsInterfaces) {
    MachineRig rig;
    // Made as plain IUnknown, the factory has one reference. The QueryInterface that succeeds
    // below adds a second to the same object.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CreateDXGIFactory1(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // Points at itself just to be non-null, so the refusal can be seen to clear it.
    void* other = &other;
    EXPECT_EQ(unknown->QueryInterface(IID_IDXGIAdapter1, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    void* factory = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IDXGIFactory1, &factory), S_OK);
    // One of the two references goes and one remains, so the refused query cannot have added any.
    EXPECT_EQ(unknown->Release(), 1u);
    // QueryInterface stored an IDXGIFactory1 pointer as void, so it is cast back to that type
    // before going up to IUnknown.
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IDXGIFactory1*>(factory))->Release(), 0u);
    EXPECT_STREQ(HResultText(DXGI_ERROR_NOT_FOUND), "DXGI_ERROR_NOT_FOUND");
    EXPECT_STREQ(HResultText(0x12345), "unknown HRESULT");
}

TEST(D3D11Shim, InjectedFailuresReachTheCallerOnce) {
    MachineRig rig;
    // Matched by the call's name: creating the factory in between does not use it up.
    d3d11shim::FailNext("EnumAdapters1", E_FAIL);
    IDXGIFactory1* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter1* adapter = nullptr;
    EXPECT_EQ(factory->EnumAdapters1(0, &adapter), E_FAIL);
    EXPECT_EQ(adapter, nullptr);
    // The same call again now succeeds, so the failure was spent on the first.
    EXPECT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    adapter->Release();
    factory->Release();
    // The failed call is journalled too, hence EnumAdapters1 twice.
    EXPECT_EQ(d3d11shim::Journal(), (std::vector<std::string>{"CreateDXGIFactory1", "EnumAdapters1", "EnumAdapters1"}));

    // Has to be set before ShimDevice is made, because its constructor makes the call.
    d3d11shim::FailNext("D3D11CreateDeviceAndSwapChain", DXGI_ERROR_UNSUPPORTED);
    ShimDevice shim;
    EXPECT_EQ(shim.result, DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(shim.device, nullptr);
}

// Each thread journals on its own; the journal reads them merged in the
// order the calls were made, keeps a thread's calls after it ended, and
// holds the most recent 4,096 calls.
TEST(D3D11Shim, TheJournalMergesEveryThreadsCallsInOrder) {
    MachineRig rig;
    std::atomic<int> turn{0};
    // The two threads take strict turns: mine = 0 goes at turns 0, 2 and 4, mine = 1 at 1, 3 and
    // 5. The turn moves on only after the call is journalled, so the real order is known and can
    // be compared exactly.
    auto take = [&](int mine, const char* const* names) {
        for (int i = 0; i < 3; ++i) {
            while (turn != 2 * i + mine) std::this_thread::yield();
            (void)d3d11shim::detail::Call(names[i]);
            ++turn;
        }
    };
    static const char* const kFirst[] = {"A0", "A1", "A2"};
    static const char* const kSecond[] = {"B0", "B1", "B2"};
    // Both are started before either is joined. The first alone would wait for turn 2 for ever,
    // since only the second can move it past 1.
    std::thread first(take, 0, kFirst), second(take, 1, kSecond);
    first.join();
    second.join();
    // Read after both threads have ended, so their calls must have outlived them.
    EXPECT_EQ(d3d11shim::Journal(), (std::vector<std::string>{"A0", "B0", "A1", "B1", "A2", "B2"}));

    // Removes the six calls above, so that the count below starts from nothing.
    d3d11shim::ClearJournal();
    static const char* const kNames[] = {"N0", "N1", "N2", "N3", "N4"};
    // 5000 calls are 904 more than the journal holds. The oldest one kept is therefore number 904,
    // and 904 % 5 = 4 makes it "N4".
    for (int i = 0; i < 5000; ++i) (void)d3d11shim::detail::Call(kNames[i % 5]);
    const std::vector<std::string> journal = d3d11shim::Journal();
    ASSERT_EQ(journal.size(), 4096u);
    for (std::size_t i = 0; i < journal.size(); ++i)
        ASSERT_EQ(journal[i], kNames[(5000 - 4096 + i) % 5]) << i;
}

TEST(D3D11Shim, ReplacedMachineIsWhatFactoriesSee) {
    MachineRig rig;
    d3d11shim::Machine m = d3d11shim::DefaultMachine();
    // A second adapter with no display of its own yet. The next line adds one just right of the
    // first display, from x = 1920 to 3840.
    m.adapters.push_back({"Second", 0x10DE, 1, {7, 0}, 1ull << 30, D3D_FEATURE_LEVEL_11_0, {}});
    m.adapters[1].displays.push_back({"\\\\.\\DISPLAY2", "Side", {1920, 0, 3840, 1080}, false});
    // Displays are counted across all adapters: 0 is the first adapter's, so 1 is the second
    // adapter's only one.
    m.windowDisplay = 1;
    // Set before the factory is made, so the factory has the second adapter to list.
    d3d11shim::SetMachine(m);
    IDXGIFactory1* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter1* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters1(1, &adapter), S_OK);
    IDXGIOutput* output = nullptr;
    ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
    DXGI_OUTPUT_DESC out{};
    output->GetDesc(&out);
    EXPECT_EQ(out.Monitor, MonitorFromWindow(nullptr, MONITOR_DEFAULTTONULL));
    DISPLAY_DEVICEA monitor{};
    monitor.cb = sizeof(monitor);
    // Given a display's name instead of null, the call describes the monitor attached to it.
    ASSERT_TRUE(EnumDisplayDevicesA("\\\\.\\DISPLAY2", 0, &monitor, 0));
    EXPECT_STREQ(monitor.DeviceString, "Side");
    // No display holds windows now. The flag then decides the answer: null, or the primary display
    // as a fallback.
    m.windowDisplay = -1;
    d3d11shim::SetMachine(m);
    EXPECT_EQ(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_NE(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), nullptr);
    output->Release();
    adapter->Release();
    factory->Release();
}

TEST(D3D11Shim, FormatTableHoldsTogether) {
    using namespace d3d11shim;
    UINT count = 0;
    const FormatInfo* all = Formats(&count);
    // Only a lower bound, so adding formats does not break the test.
    ASSERT_GT(count, 90u);
    std::vector<std::string> names;
    for (UINT i = 0; i < count; ++i) {
        const FormatInfo& f = all[i];
        SCOPED_TRACE(f.name);
        // Compares addresses, so a lookup must find this very row. A second row for the same
        // format would fail here.
        EXPECT_EQ(FindFormat(f.format), &f);
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(std::string(f.name).rfind("DXGI_FORMAT_", 0), 0u);
        names.push_back(f.name);
        EXPECT_GE(f.channels, 1u);
        EXPECT_LE(f.channels, 4u);
        if (f.flags & kCompressed) {
            EXPECT_EQ(f.blockSize, 4u);
            EXPECT_TRUE(f.blockBytes == 8 || f.blockBytes == 16);
            // bits is per pixel and a block covers 16 of them. For BC1, 8 bytes * 8 = 64 = 4 * 16.
            EXPECT_EQ(f.blockBytes * 8, f.bits * 16);
        } else {
            EXPECT_EQ(f.blockSize, 1u);
            // A block is a single pixel here, so its bytes must hold exactly the pixel's bits,
            // such as 4 bytes for 32.
            EXPECT_EQ(f.blockBytes * 8, f.bits);
        }
        if (f.flags & kTypeless) {
            // A typeless format heads its own family.
            EXPECT_EQ(f.typeless, f.format);
        }
        // Some formats, such as R11G11B10_FLOAT, belong to no family. They have passed the checks
        // above and have nothing to compare below.
        if (f.typeless == DXGI_FORMAT_UNKNOWN) continue;
        // A family shares its size and block; its head is typeless.
        const FormatInfo* family = FindFormat(f.typeless);
        ASSERT_NE(family, nullptr);
        EXPECT_TRUE(family->flags & kTypeless);
        EXPECT_EQ(family->bits, f.bits);
        EXPECT_EQ(family->blockSize, f.blockSize);
    }
    // Sorting brings equal names together, because adjacent_find compares only neighbours.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());

    // Zero is DXGI_FORMAT_UNKNOWN, which other rows use to say that they have no family, so it
    // must not have a row itself.
    for (UINT unknown : {0u, 66u, 100u, 116u, 0xFFFFFFFFu}) EXPECT_EQ(FindFormat(DXGI_FORMAT(unknown)), nullptr);
    // Spot checks with figures written out by hand, since the loop above only compares the table
    // with itself.
    const struct {
        DXGI_FORMAT format;
        UINT bits, blockBytes;
        DXGI_FORMAT typeless;
        UINT channels, flags;
    } rows[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 32, 4, DXGI_FORMAT_R8G8B8A8_TYPELESS, 4, kSrgb},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, 32, 4, DXGI_FORMAT_R24G8_TYPELESS, 2, kDepth | kStencil},
        {DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS, 64, 8, DXGI_FORMAT_R32G8X24_TYPELESS, 1, kFloat},
        {DXGI_FORMAT_BC1_UNORM, 4, 8, DXGI_FORMAT_BC1_TYPELESS, 4, kCompressed},
        {DXGI_FORMAT_BC3_UNORM_SRGB, 8, 16, DXGI_FORMAT_BC3_TYPELESS, 4, kCompressed | kSrgb},
        {DXGI_FORMAT_R11G11B10_FLOAT, 32, 4, DXGI_FORMAT_UNKNOWN, 3, kFloat},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 32, 4, DXGI_FORMAT_B8G8R8A8_TYPELESS, 4, 0},
        {DXGI_FORMAT_A8_UNORM, 8, 1, DXGI_FORMAT_UNKNOWN, 1, 0},
    };
    for (const auto& r : rows) {
        const FormatInfo* f = FindFormat(r.format);
        ASSERT_NE(f, nullptr) << r.format;
        EXPECT_EQ(f->bits, r.bits) << f->name;
        EXPECT_EQ(f->blockBytes, r.blockBytes) << f->name;
        EXPECT_EQ(f->typeless, r.typeless) << f->name;
        EXPECT_EQ(f->channels, r.channels) << f->name;
        // Compared whole, so an extra flag fails as surely as a missing one.
        EXPECT_EQ(f->flags, r.flags) << f->name;
    }
}

TEST(D3D11Shim, TextureBindsFollowTheFormat) {
    ShimDevice d;
    ASSERT_EQ(d.result, S_OK);
    // A depth texture that shaders also read must be typeless: D24_UNORM_S8_UINT is refused with
    // both binds and R24G8_TYPELESS is taken. Being typeless is not enough, as R8G8B8A8_TYPELESS
    // has no depth form. Compressed formats can be read but not drawn to.
    const struct {
        DXGI_FORMAT format;
        UINT binds;
        HRESULT expected;
    } cases[] = {
        {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL, S_OK},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE, E_INVALIDARG},
        {DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE, S_OK},
        {DXGI_FORMAT_R32_TYPELESS, D3D11_BIND_DEPTH_STENCIL, S_OK},
        {DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_BIND_DEPTH_STENCIL, E_INVALIDARG},
        {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_DEPTH_STENCIL, E_INVALIDARG},
        {DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_RENDER_TARGET, E_INVALIDARG},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, S_OK},
        {DXGI_FORMAT_BC1_UNORM, D3D11_BIND_SHADER_RESOURCE, S_OK},
        {DXGI_FORMAT_BC1_UNORM, D3D11_BIND_RENDER_TARGET, E_INVALIDARG},
        {DXGI_FORMAT(66), D3D11_BIND_SHADER_RESOURCE, E_INVALIDARG},  // R1_UNORM: unknown to the stand-in
    };
    for (const auto& c : cases) {
        D3D11_TEXTURE2D_DESC t{};
        // 8x8 is a whole number of 4x4 blocks, so the compressed rows are judged on their binds
        // alone.
        t.Width = 8;
        t.Height = 8;
        t.MipLevels = 1;
        t.ArraySize = 1;
        t.Format = c.format;
        t.SampleDesc = {1, 0};
        t.BindFlags = c.binds;
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(d.device->CreateTexture2D(&t, nullptr, &texture), c.expected) << c.format << " " << c.binds;
        // The format is looked up only after a success, because a refused one may have no row at
        // all.
        if (texture) {
            const d3d11shim::FormatInfo* f = d3d11shim::FindFormat(c.format);
            // 64 pixels times the bits of each, in bytes: 256 for a 32-bit depth format, 32 for
            // BC1, which is also four 8-byte blocks.
            EXPECT_EQ(d3d11shim::ResourceBytes(texture), 64u * f->bits / 8);
            texture->Release();
        }
    }
}

TEST(D3D11Shim, LiveCountsPerTypeReturnToZero) {
    MachineRig rig;
    using d3d11shim::ObjectType;
    // A starting count for each type, so objects left by other tests do not disturb the
    // differences that live returns.
    long before[UINT(ObjectType::Count)];
    for (UINT t = 0; t < UINT(ObjectType::Count); ++t) before[t] = d3d11shim::LiveObjects(ObjectType(t));
    const auto live = [&](ObjectType t) { return d3d11shim::LiveObjects(t) - before[UINT(t)]; };
    {
        ShimDevice d;
        ASSERT_EQ(d.result, S_OK);
        EXPECT_EQ(live(ObjectType::Device), 1);
        EXPECT_EQ(live(ObjectType::Context), 1);
        EXPECT_EQ(live(ObjectType::SwapChain), 1);
        // The chain asked for two buffers, but a single texture stands for them.
        EXPECT_EQ(live(ObjectType::Texture2D), 1);  // the swap chain's buffer
        const D3D11_BUFFER_DESC desc{64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        ID3D11Buffer* buffer = nullptr;
        ASSERT_EQ(d.device->CreateBuffer(&desc, nullptr, &buffer), S_OK);
        EXPECT_EQ(live(ObjectType::Buffer), 1);
        IDXGIFactory1* factory = nullptr;
        ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
        IDXGIAdapter1* adapter = nullptr;
        ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
        IDXGIOutput* output = nullptr;
        ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
        // Exactly one of each, though a device already exists: making the device left no factory
        // or adapter alive.
        EXPECT_EQ(live(ObjectType::Factory), 1);
        EXPECT_EQ(live(ObjectType::Adapter), 1);
        EXPECT_EQ(live(ObjectType::Output), 1);
        // The device outlives its last outside reference while the swap chain holds it.
        d.device->Release();
        // Keeps the destructor from releasing the same reference twice.
        d.device = nullptr;
        EXPECT_EQ(live(ObjectType::Device), 1);
        // These are released before the block ends and ShimDevice drops the context and swap
        // chain, the last of which lets the device go.
        for (IUnknown* o : std::initializer_list<IUnknown*>{buffer, output, adapter, factory}) o->Release();
    }
    for (UINT t = 0; t < UINT(ObjectType::Count); ++t) EXPECT_EQ(live(ObjectType(t)), 0) << t;
}

TEST(D3D11Shim, DevicesOnAnAdapterTakeItsLevel) {
    MachineRig rig;
    d3d11shim::Machine m = d3d11shim::DefaultMachine();
    // A weaker adapter at index 1. The first stays as it was, so a lower level can come only from
    // the adapter passed in.
    m.adapters.push_back({"Old", 0x10DE, 2, {9, 0}, 1ull << 30, D3D_FEATURE_LEVEL_10_0, {}});
    d3d11shim::SetMachine(m);
    IDXGIFactory1* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter1* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters1(1, &adapter), S_OK);
    ID3D11Device* device = nullptr;
    D3D_FEATURE_LEVEL level{};
    // An explicit adapter goes with driver type UNKNOWN. With no level list the default one is
    // tried from the top until the adapter can do one. The context is not wanted, so its output is
    // null.
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                            nullptr, nullptr, &device, &level, nullptr),
              S_OK);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_10_0);  // 11_0 and 10_1 are past what it can
    ASSERT_NE(device, nullptr);
    device->Release();
    const D3D_FEATURE_LEVEL onlyEleven[] = {D3D_FEATURE_LEVEL_11_0};
    // When the caller's list holds nothing the adapter can do, the call fails rather than settling
    // for 10_0.
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, onlyEleven, 1,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
              DXGI_ERROR_UNSUPPORTED);
    // Naming an adapter and a driver type together is refused, the reverse of UNKNOWN without an
    // adapter.
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(adapter, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
              E_INVALIDARG);
    adapter->Release();
    factory->Release();

    d3d11shim::SetMachine(d3d11shim::Machine());  // no adapter at all
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
              DXGI_ERROR_UNSUPPORTED);
    // The variable was not set to null after the Release above, so null here shows that a failed
    // creation clears its output.
    EXPECT_EQ(device, nullptr);
}

TEST(D3D11Shim, DisplaysPluggedInLaterAreEnumerated) {
    MachineRig rig;
    IDXGIFactory1* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter1* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    int plugged = 0;
    // Runs at the start of the next EnumOutputs, as if a display were plugged in just before the
    // call. It captures locals by reference, so it has to be used up before the test ends.
    d3d11shim::BeforeNext("EnumOutputs", [&] {
        // Changes a copy of the current machine and sets it again, so the first display stays as
        // it was.
        d3d11shim::Machine m = d3d11shim::GetMachine();
        m.adapters[0].displays.push_back({"\\\\.\\DISPLAY2", "Side", {1920, 0, 3840, 1080}, false});
        d3d11shim::SetMachine(m);
        ++plugged;
    });
    IDXGIOutput* output = nullptr;
    // Index 1 does not exist until the hook has run, and the adapter was made before that. Success
    // shows that the adapter looks at the current machine at each call, not at the one it was made
    // from.
    ASSERT_EQ(adapter->EnumOutputs(1, &output), S_OK);
    output->Release();
    // The display stays plugged in, and the hook does not run again: a second run would add a
    // third display and make plugged 2.
    ASSERT_EQ(adapter->EnumOutputs(1, &output), S_OK);
    output->Release();
    EXPECT_EQ(plugged, 1);  // once only
    adapter->Release();
    factory->Release();
}

}  // namespace
