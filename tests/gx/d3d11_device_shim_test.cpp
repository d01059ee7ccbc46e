// The Direct3D stand-in's device-creation surface: adapters and granted
// levels, feature reports, the back buffer's view, full screen, the DXGI
// side of a device and the debug layer's queue.
#include <gtest/gtest.h>

#include "d3d11/d3d11.h"

namespace {

// Creates devices on described machines and checks what creation grants and what the device, swap
// chain, adapter and debug queue then report. Made owns whatever one creation call returned and
// releases it at the end of its block, so the tests release by hand just the interfaces they ask
// for beyond that. A machine description has to be set before the device that should show it is
// created. Teardown puts the default machine back and compares the live-object count, by which
// time the test's locals are gone.
struct Made {
    HRESULT result = E_FAIL;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* swapChain = nullptr;
    D3D_FEATURE_LEVEL level{};
    // Runs after failed creations too, where the pointers are still null. The swap chain and the
    // context go before the device they came from.
    ~Made() {
        if (swapChain) swapChain->Release();
        if (context) context->Release();
        if (device) device->Release();
    }
};

DXGI_SWAP_CHAIN_DESC WindowedChain(void* window) {
    DXGI_SWAP_CHAIN_DESC sc{};
    sc.BufferDesc = {320, 200, {0, 0}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0};
    sc.SampleDesc = {1, 0};
    sc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sc.BufferCount = 2;
    sc.OutputWindow = window;
    sc.Windowed = 1;
    sc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    return sc;
}

// Fills m with the result, the granted level and the new interfaces. It overwrites the pointers
// without releasing them, so m must be freshly made. Without a swap chain both the description and
// its output are passed as null. The window handle is the address of m.
void Make(Made* m, IDXGIAdapter1* adapter, D3D_DRIVER_TYPE type, const std::vector<D3D_FEATURE_LEVEL>& levels,
          UINT flags = 0, bool swapChain = false) {
    const DXGI_SWAP_CHAIN_DESC sc = WindowedChain(m);
    m->result = D3D11CreateDeviceAndSwapChain(adapter, type, nullptr, flags, levels.data(), UINT(levels.size()),
                                              D3D11_SDK_VERSION, swapChain ? &sc : nullptr,
                                              swapChain ? &m->swapChain : nullptr, &m->device, &m->level, &m->context);
}

class D3D11DeviceShim : public ::testing::Test {
protected:
    void SetUp() override { m_before = d3d11shim::LiveObjects(); }
    void TearDown() override {
        // The machine belongs to the whole process, so a changed one would carry over into the
        // next test.
        d3d11shim::SetMachine(d3d11shim::DefaultMachine());
        EXPECT_EQ(d3d11shim::LiveObjects(), m_before);
    }
    long m_before = 0;
};

TEST_F(D3D11DeviceShim, AdaptersGrantOnlyRequestedLevelsTheyHave) {
    d3d11shim::Machine m = d3d11shim::DefaultMachine();
    // Added after the default adapter, so it is the one at index 1 below. Its highest level is
    // 10_0.
    m.adapters.push_back({"Old GPU", 0x8086, 0x0102, {7, 0}, 512ull << 20, D3D_FEATURE_LEVEL_10_0, {}});
    d3d11shim::SetMachine(m);
    IDXGIFactory1* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter1* old = nullptr;
    ASSERT_EQ(factory->EnumAdapters1(1, &old), S_OK);
    // The adapter stays usable after its factory is released, since it holds its own reference.
    factory->Release();
    struct Case {
        const char* what;
        D3D_DRIVER_TYPE type;
        std::vector<D3D_FEATURE_LEVEL> levels;
        HRESULT expected;
        D3D_FEATURE_LEVEL level;
    };
    // Direct3D wants the driver type UNKNOWN when an adapter is passed, so the first row fails
    // although the adapter has the level it asks for. In the last row 11_0 is passed over as too
    // high, 10_0 is granted, and 9_3 is never reached.
    const Case cases[] = {
        {"a driver type with an adapter", D3D_DRIVER_TYPE_HARDWARE, {D3D_FEATURE_LEVEL_10_0}, E_INVALIDARG, {}},
        {"above the adapter", D3D_DRIVER_TYPE_UNKNOWN, {D3D_FEATURE_LEVEL_11_0}, DXGI_ERROR_UNSUPPORTED, {}},
        {"the first it has",
         D3D_DRIVER_TYPE_UNKNOWN,
         {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3},
         S_OK,
         D3D_FEATURE_LEVEL_10_0},
    };
    for (const Case& c : cases) {
        // Made inside the loop, so each case's device is released before the next one is created.
        Made made;
        Make(&made, old, c.type, c.levels);
        EXPECT_EQ(made.result, c.expected) << c.what;
        // A device is handed out exactly when the call succeeds.
        EXPECT_EQ(made.device != nullptr, c.expected == S_OK) << c.what;
        if (made.device) {
            EXPECT_EQ(made.device->GetFeatureLevel(), c.level) << c.what;
        }
    }
    old->Release();
}

TEST_F(D3D11DeviceShim, FeatureReportsComeFromTheMachine) {
    d3d11shim::Machine m = d3d11shim::DefaultMachine();
    m.adapters[0].features.commandLists = false;
    m.adapters[0].features.rovs = true;
    d3d11shim::SetMachine(m);
    Made made;
    Make(&made, nullptr, D3D_DRIVER_TYPE_HARDWARE, {D3D_FEATURE_LEVEL_11_0});
    ASSERT_EQ(made.result, S_OK);
    D3D11_FEATURE_DATA_THREADING threading{};
    ASSERT_EQ(made.device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof(threading)), S_OK);
    EXPECT_TRUE(threading.DriverConcurrentCreates);
    EXPECT_FALSE(threading.DriverCommandLists);
    // The structure holds two BOOLs, 8 bytes, and a size that does not match is refused.
    EXPECT_EQ(made.device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, 4), E_INVALIDARG);
    D3D11_FEATURE_DATA_D3D11_OPTIONS2 options2{};
    ASSERT_EQ(made.device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS2, &options2, sizeof(options2)), S_OK);
    EXPECT_TRUE(options2.ROVsSupported);
    // Features not set above keep the default machine's values.
    EXPECT_FALSE(options2.TypedUAVLoadAdditionalFormats);
    EXPECT_EQ(made.device->CheckFeatureSupport(D3D11_FEATURE_DOUBLES, &options2, sizeof(options2)), E_INVALIDARG);

    // Turns off the query itself, not a feature in its answer: the call fails, where an adapter
    // without ROVs would succeed and report false.
    m.adapters[0].features.options2 = false;  // an older runtime
    d3d11shim::SetMachine(m);
    // A second device, because the changed machine is meant to show in devices created after it
    // was set.
    Made older;
    Make(&older, nullptr, D3D_DRIVER_TYPE_HARDWARE, {D3D_FEATURE_LEVEL_11_0});
    EXPECT_EQ(older.device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS2, &options2, sizeof(options2)),
              E_INVALIDARG);
}

TEST_F(D3D11DeviceShim, TheBackBufferViewHoldsTheBuffer) {
    Made made;
    Make(&made, nullptr, D3D_DRIVER_TYPE_HARDWARE, {D3D_FEATURE_LEVEL_11_0}, 0, true);
    ASSERT_EQ(made.result, S_OK);
    ID3D11Texture2D* buffer = nullptr;
    ASSERT_EQ(made.swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)), S_OK);
    ID3D11RenderTargetView* view = nullptr;
    // With no description the view takes its format from the buffer.
    ASSERT_EQ(made.device->CreateRenderTargetView(buffer, nullptr, &view), S_OK);
    // From here the view holds the test's last reference to the buffer.
    buffer->Release();
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    view->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    // The view keeps the buffer: the kit refuses to resize it.
    EXPECT_EQ(made.swapChain->ResizeBuffers(3, 640, 400, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    view->Release();
    // The same call that was just refused goes through once the view is gone, so nothing else was
    // holding the buffer.
    EXPECT_EQ(made.swapChain->ResizeBuffers(3, 640, 400, DXGI_FORMAT_UNKNOWN, 0), S_OK);

    // Only render targets, only their mips.
    D3D11_TEXTURE2D_DESC plain = {
        4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(made.device->CreateTexture2D(&plain, nullptr, &texture), S_OK);
    // The texture was created for shader reads alone, without the render-target bind flag.
    EXPECT_EQ(made.device->CreateRenderTargetView(texture, nullptr, &view), E_INVALIDARG);
    texture->Release();
    // Fetched anew, as the resize replaced the buffer that was held before.
    ASSERT_EQ(made.swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)), S_OK);
    // Asks for mip 1, while a swap chain's buffer has just mip 0. The unknown format means the
    // buffer's own, so the mip is the one thing wrong here.
    const D3D11_RENDER_TARGET_VIEW_DESC mip1 = {DXGI_FORMAT_UNKNOWN, D3D11_RTV_DIMENSION_TEXTURE2D, {1}};
    EXPECT_EQ(made.device->CreateRenderTargetView(buffer, &mip1, &view), E_INVALIDARG);
    buffer->Release();
}

TEST_F(D3D11DeviceShim, SwapChainsKnowTheirDeviceAdapterAndFullScreenState) {
    Made made;
    Make(&made, nullptr, D3D_DRIVER_TYPE_HARDWARE, {D3D_FEATURE_LEVEL_11_0}, 0, true);
    ASSERT_EQ(made.result, S_OK);
    // Starts as 1, so a false result shows that the call wrote it.
    BOOL fullscreen = 1;
    ASSERT_EQ(made.swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_FALSE(fullscreen);
    ASSERT_EQ(made.swapChain->SetFullscreenState(1, nullptr), S_OK);
    made.swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);

    // Walks from the swap chain to its DXGI device and on to the adapter. Each step returns a
    // reference of its own, so the earlier interface can go as soon as the next one is in hand.
    IDXGIDevice* dxgi = nullptr;
    ASSERT_EQ(made.swapChain->GetDevice(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgi)), S_OK);
    IDXGIAdapter1* adapter = nullptr;
    ASSERT_EQ(dxgi->GetAdapter(&adapter), S_OK);
    dxgi->Release();
    DXGI_ADAPTER_DESC1 desc{};
    ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
    EXPECT_EQ(desc.VendorId, 0x1414u);
    IDXGIAdapter3* adapter3 = nullptr;
    ASSERT_EQ(adapter->QueryInterface(IID_IDXGIAdapter3, reinterpret_cast<void**>(&adapter3)), S_OK);
    DXGI_QUERY_VIDEO_MEMORY_INFO info{};
    ASSERT_EQ(adapter3->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info), S_OK);
    // Seven eighths of the adapter's 2048 MB, which is 1792 MB.
    EXPECT_EQ(info.Budget, (2048ull << 20) / 8 * 7);
    // The adapter has a single node, number 0.
    EXPECT_EQ(adapter3->QueryVideoMemoryInfo(1, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info), E_INVALIDARG);
    adapter3->Release();
    adapter->Release();

    ID3D11Device* device = nullptr;
    ASSERT_EQ(made.swapChain->GetDevice(IID_ID3D11Device, reinterpret_cast<void**>(&device)), S_OK);
    // The very same interface pointer, not a second device; the call still added a reference,
    // released below.
    EXPECT_EQ(device, made.device);
    device->Release();
    // A device without the debug layer has no queue.
    ID3D11InfoQueue* queue = nullptr;
    // This device was created without the debug flag, and the queue exists only with it.
    EXPECT_EQ(made.device->QueryInterface(IID_ID3D11InfoQueue, reinterpret_cast<void**>(&queue)), E_NOINTERFACE);
}

TEST_F(D3D11DeviceShim, TheDebugQueueRecordsBreaksAndValidationMessages) {
    Made made;
    Make(&made, nullptr, D3D_DRIVER_TYPE_HARDWARE, {D3D_FEATURE_LEVEL_11_0}, D3D11_CREATE_DEVICE_DEBUG);
    ASSERT_EQ(made.result, S_OK);
    ID3D11InfoQueue* queue = nullptr;
    ASSERT_EQ(made.device->QueryInterface(IID_ID3D11InfoQueue, reinterpret_cast<void**>(&queue)), S_OK);
    queue->SetBreakOnID(350, 1);
    queue->SetBreakOnID(350, 0);  // the last setting counts
    EXPECT_FALSE(queue->GetBreakOnID(350));
    // The value 9 lies outside the severities Direct3D defines.
    EXPECT_EQ(queue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY(9), 1), E_INVALIDARG);
    // A width of zero bytes is what makes this description invalid.
    const D3D11_BUFFER_DESC bad = {0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    EXPECT_EQ(made.device->CreateBuffer(&bad, nullptr, &buffer), E_INVALIDARG);
    // Just the failed CreateBuffer is stored; the refused severity above left no message.
    EXPECT_EQ(queue->GetNumStoredMessages(), 1u);
    EXPECT_EQ(d3d11shim::InfoQueueMessages(queue), std::vector<std::string>{"CreateBuffer: E_INVALIDARG"});
    // The queue outlives the device that made it.
    made.context->Release();
    made.device->Release();
    // Cleared so that the destructor of made does not release them a second time.
    made.context = nullptr;
    made.device = nullptr;
    // The message is still there after the test has given up its context and device.
    EXPECT_EQ(queue->GetNumStoredMessages(), 1u);
    queue->Release();
}

}  // namespace
