// Present's frames: into the window on the GL back end, and into a PNG
// screenshot when one is asked for.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "contentpack/hlsl_compiler.h"
#include "core/os/os_window.h"
#include "d3d11/d3d11.h"
#include "d3d11/d3d11_bytecode.h"
#include "d3d11/d3d11_gl.h"
#include "support/heap_block_count.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/task_section.h"

namespace tavik {
namespace {

using d3d11shim::BackEnd;

// The sides differ so that a swapped width and height fails the size checks. Window, swap chain,
// viewport and expected sizes are all taken from this pair.
constexpr UINT kWidth = 40, kHeight = 24;
// Red, green and blue all differ, so a swapped channel order shows. Half green is 127.5 in 8 bits
// and may round either way, which is why most checks allow one step of green.
constexpr float kOrange[4] = {1, 0.5f, 0, 1};
// The same colour as a 0x00RRGGBB word: 0xFF << 16 for red, 0x80 << 8 for green, no blue. One step
// of green is 1 << 8 in such a word, the tolerance used with it below.
constexpr u32 kOrangePixel = 0xFF8000;

// Each test runs between a fresh headless window and its teardown. Start makes the device and
// clears buffer 0, the test presents, and Release gives the three interfaces back. Start
// overwrites the pointers without releasing them, so a test that starts twice calls Release in
// between.
class D3D11Present : public ::testing::Test {
protected:
    void SetUp() override {
        m_scope = std::make_unique<LocalScope<65536>>("present test");
        OsWindowParams params;
        params.width = int(kWidth);
        params.height = int(kHeight);
        params.title = "present test";
        params.system = WindowSystemKind::Headless;
        // The window is made in m_scope, so the fixture keeps a plain pointer and deletes nothing
        // itself.
        m_window = OsWindow::New(*m_scope, TaskSection::ForCurrentWorker(), params, OsWindowCallbacks());
        // The sink receives the swap chain's OutputWindow as a void pointer. Casting it back to
        // OsWindow holds only because Start puts m_window there. The lambdas capture nothing, so
        // they do not depend on the fixture's lifetime.
        d3d11shim::SetFrameSink({[](void* window, int width, int height, int* stride) {
                                     return static_cast<OsWindow*>(window)->FrameBuffer(width, height, stride);
                                 },
                                 [](void* window) { static_cast<OsWindow*>(window)->ShowFrameBuffer(); }});
        // The process id keeps test processes running side by side out of each other's folder,
        // which matters because TearDown deletes it whole.
        m_folder = std::filesystem::temp_directory_path() / ("tavik_present_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    // The screenshot request and the frame sink belong to the shim and would outlast the fixture,
    // so both are set back first. The swap chain still names the window, so it is released before
    // the scope that the window came from.
    void TearDown() override {
        d3d11shim::WriteNextFrame("");
        d3d11shim::SetFrameSink({});
        Release();
        m_scope.reset();
        std::filesystem::remove_all(m_folder);
    }
    // A device on the back end with its swap chain, buffer 0 cleared to rgba.
    void Start(BackEnd backEnd, DXGI_FORMAT format, const float rgba[4]) {
        DXGI_SWAP_CHAIN_DESC sd{};
        sd.BufferDesc.Width = kWidth;
        sd.BufferDesc.Height = kHeight;
        sd.BufferDesc.Format = format;
        sd.SampleDesc = {1, 0};
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sd.BufferCount = 2;
        sd.OutputWindow = m_window;
        sd.Windowed = 1;
        // The back end is a process-wide setting read when the device is made. It is put back
        // straight after the call, before the result is asserted, so a failed creation cannot
        // leave GL on for the next test. The device keeps the one it was made with: the GL tests
        // present long after this.
        d3d11shim::SetBackEnd(backEnd);
        const HRESULT hr =
            D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                          &sd, &m_swapChain, &m_device, nullptr, &m_context);
        d3d11shim::SetBackEnd(BackEnd::JournalOnly);
        ASSERT_EQ(hr, S_OK);
        ID3D11Texture2D* buffer = nullptr;
        ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)), S_OK);
        ID3D11RenderTargetView* rtv = nullptr;
        ASSERT_EQ(m_device->CreateRenderTargetView(buffer, nullptr, &rtv), S_OK);
        m_context->ClearRenderTargetView(rtv, rgba);
        // GetBuffer and CreateRenderTargetView each handed out a reference. Both go back here, so
        // only the shim's own objects keep the buffer alive.
        rtv->Release();
        buffer->Release();
    }
    // Clearing the pointers makes a second call harmless: a test may release early and TearDown
    // still calls this.
    void Release() {
        if (m_context) m_context->Release();
        if (m_swapChain) m_swapChain->Release();
        if (m_device) m_device->Release();
        m_context = nullptr, m_swapChain = nullptr, m_device = nullptr;
    }
    // Decodes with libpng's simplified API. On failure the list is empty and width and height are
    // left alone, so callers start them at 0.
    static std::vector<u32> ReadPng(const std::string& path, UINT* width, UINT* height) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
        // Set between the two libpng calls: it asks for conversion to three bytes a pixel, and
        // PNG_IMAGE_SIZE is worked out from it. A 40x24 picture needs 40 * 24 * 3 = 2880 bytes.
        image.format = PNG_FORMAT_RGB;
        std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
        *width = image.width, *height = image.height;
        // Three bytes make one word, so 2880 bytes give 960 pixels. The bytes 255, 128, 0 become
        // 0xFF0000 | 0x8000 | 0 = 0xFF8000.
        std::vector<u32> out(rgb.size() / 3);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = (u32(rgb[i * 3]) << 16) | (u32(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
        return out;
    }

    // Held through a pointer so that TearDown can end it at a chosen moment, after the device
    // objects.
    std::unique_ptr<LocalScope<65536>> m_scope;
    OsWindow* m_window = nullptr;
    std::filesystem::path m_folder;
    // One reference each, taken in Start and given back in Release.
    IDXGISwapChain* m_swapChain = nullptr;
    ID3D11Device* m_device = nullptr;
    ID3D11DeviceContext* m_context = nullptr;
};

// Every swap-chain format reaches the window as the same 0x00RRGGBB words.
TEST_F(D3D11Present, GlFramesReachTheWindowInEverySwapChainFormat) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the GL back end does not run under ThreadSanitizer (see d3d11_gl_backend_test.cpp)";
#endif
    // The four layouts differ in byte order, channel width and number type, so each needs its own
    // conversion on the way to the window.
    for (DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM,
                               DXGI_FORMAT_R16G16B16A16_FLOAT}) {
        SCOPED_TRACE(d3d11shim::FindFormat(format)->name);
        Start(BackEnd::GL, format, kOrange);
        // The screen counts presents across the whole process, so only the difference means
        // anything.
        const u32 before = os::GetHeadlessScreen().Presents();
        ASSERT_EQ(m_swapChain->Present(1, 0), S_OK);
        EXPECT_EQ(os::GetHeadlessScreen().Presents(), before + 1);
        std::vector<u32> frame;
        int width = 0, height = 0;
        ASSERT_TRUE(os::GetHeadlessScreen().LastFrame(&frame, &width, &height));
        ASSERT_EQ(width, int(kWidth));
        ASSERT_EQ(height, int(kHeight));
        // The first and last pixels are the two opposite corners, so a frame that was only partly
        // filled is noticed without checking all 960.
        for (u32 p : {frame.front(), frame.back()}) {
            EXPECT_EQ(p >> 16, 0xFFu);
            // 0.5 may land on 127 or 128 depending on format and rounding.
            EXPECT_NEAR(double((p >> 8) & 0xFF), 128, 1);
            EXPECT_EQ(p & 0xFF, 0u);
        }
        // The next round's Start needs the pointers free.
        Release();
    }
    // The journal-only back end leaves the window alone.
    Start(BackEnd::JournalOnly, DXGI_FORMAT_R8G8B8A8_UNORM, kOrange);
    const u32 before = os::GetHeadlessScreen().Presents();
    ASSERT_EQ(m_swapChain->Present(1, 0), S_OK);
    EXPECT_EQ(os::GetHeadlessScreen().Presents(), before);
}

// The adapter's description as UTF-8 (the stand-in writes ASCII names).
std::string AdapterName(const DXGI_ADAPTER_DESC1& d) {
    std::string name;
    for (const WCHAR* c = d.Description; *c; ++c) name += char(*c);
    return name;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If no factory or
// adapter comes back, the description stays zeroed and the caller's comparison fails too.
DXGI_ADAPTER_DESC1 FirstAdapter() {
    DXGI_ADAPTER_DESC1 d{};
    IDXGIFactory1* factory = nullptr;
    IDXGIAdapter1* adapter = nullptr;
    EXPECT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
    if (!factory) return d;
    EXPECT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    if (adapter) {
        EXPECT_EQ(adapter->GetDesc1(&d), S_OK);
        adapter->Release();
    }
    factory->Release();
    return d;
}

// On the GL back end the stand-in's own adapter is the driver's renderer,
// with the kit's software flag where that is a software rasteriser (which
// the engine takes as a low-power adapter); journal-only keeps its own.
TEST_F(D3D11Present, TheStandInsAdapterIsTheGlRenderer) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the GL back end does not run under ThreadSanitizer (see d3d11_gl_backend_test.cpp)";
#endif
    // The GL name is only given to the shim's own machine, so one set by an earlier test has to go
    // first.
    d3d11shim::ResetMachine();
    std::string renderer;
    bool software = false;
    // The expected name is asked of the driver at run time, since it differs from one computer to
    // the next.
    ASSERT_TRUE(d3d11shim::detail::GlRenderer(&renderer, &software));
    EXPECT_EQ(software, renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos);
    // No device is made here: the setting alone decides what the factories report.
    d3d11shim::SetBackEnd(BackEnd::GL);
    DXGI_ADAPTER_DESC1 d = FirstAdapter();
    EXPECT_EQ(AdapterName(d), renderer);
    EXPECT_EQ((d.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0, software);
    d3d11shim::SetBackEnd(BackEnd::JournalOnly);
    d = FirstAdapter();
    EXPECT_EQ(AdapterName(d), "Stand-in GPU");
    EXPECT_EQ(d.Flags, 0u);
    // A machine of the test's own stays as given on either back end.
    d3d11shim::Machine machine = d3d11shim::DefaultMachine();
    machine.adapters[0].description = "Test GPU";
    d3d11shim::SetMachine(machine);
    d3d11shim::SetBackEnd(BackEnd::GL);
    EXPECT_EQ(AdapterName(FirstAdapter()), "Test GPU");
    // TearDown restores neither the back end nor the machine, so the test does it itself.
    d3d11shim::SetBackEnd(BackEnd::JournalOnly);
    d3d11shim::ResetMachine();
}

// The sample's screen triangle with its plain copy (quad.hlsl).
std::vector<unsigned char> ScreenProgram(d3d11shim::ShaderType type) {
    // Compiles one entry point of quad.hlsl to SPIR-V and wraps it in the container that
    // CreateVertexShader and CreatePixelShader take. A compile error is reported with its text,
    // and the test goes on to fail at shader creation.
    d3d11shim::Bytecode b;
    b.type = type;
    std::string error;
    const bool vertex = type == d3d11shim::ShaderType::Vertex;
    EXPECT_TRUE(tavik::content::CompileHlsl(
        {TAVIK_SAMPLE_SOURCE "/shaders/quad.hlsl", vertex ? "VSQuad" : "PSCopy", type, {}}, b.spirv, error))
        << error;
    return d3d11shim::WriteBytecode(b);
}

// A steady GL frame, as the pipeline's draws, copies and present make it,
// takes nothing from the engine's heap once warm: a constant buffer read
// by the frame's first draw only, more draws after it than the back end
// keeps an idle copy over, another read every fourth frame only (its copy
// given back meanwhile and made again), a whole copy and a region copy
// between drawn textures, a staging read-back and the present into the
// window (the driver's own allocations are its business).
TEST_F(D3D11Present, ASteadyGlFrameOfCopiesReadBackAndPresentTakesNoHeapBlocks) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the GL back end does not run under ThreadSanitizer (see d3d11_gl_backend_test.cpp)";
#endif
    Start(BackEnd::GL, DXGI_FORMAT_R8G8B8A8_UNORM, kOrange);
    ID3D11Texture2D* buffer = nullptr;
    ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)), S_OK);
    // Starting from the buffer's own description gives the three textures its size and format,
    // which CopyResource requires of both sides.
    D3D11_TEXTURE2D_DESC d{};
    buffer->GetDesc(&d);
    d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    ID3D11Texture2D *drawn = nullptr, *copy = nullptr, *staging = nullptr;
    ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, &drawn), S_OK);
    ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, &copy), S_OK);
    // A staging texture may not be bound to the pipeline, so the bind flags go before CPU reading
    // is asked for.
    d.BindFlags = 0;
    d.Usage = D3D11_USAGE_STAGING;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, &staging), S_OK);
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(drawn, nullptr, &rtv), S_OK);
    // Left, top, front, right, bottom, back, with the far sides exclusive: columns 0 to 19 of all
    // 24 rows.
    const D3D11_BOX half = {0, 0, 0, kWidth / 2, kHeight, 1};
    const auto vs = ScreenProgram(d3d11shim::ShaderType::Vertex), ps = ScreenProgram(d3d11shim::ShaderType::Pixel);
    ID3D11VertexShader* v = nullptr;
    ID3D11PixelShader* p = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &v), S_OK);
    ASSERT_EQ(m_device->CreatePixelShader(ps.data(), ps.size(), nullptr, &p), S_OK);
    const float constants[4] = {1, 2, 3, 4};
    D3D11_BUFFER_DESC bd{};
    bd.ByteWidth = sizeof constants;
    bd.Usage = D3D11_USAGE_DEFAULT;
    bd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    const D3D11_SUBRESOURCE_DATA init = {constants, 0, 0};
    ID3D11Buffer *once = nullptr, *seldom = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&bd, &init, &once), S_OK);
    ASSERT_EQ(m_device->CreateBuffer(&bd, &init, &seldom), S_OK);
    const D3D11_VIEWPORT vp = {0, 0, float(kWidth), float(kHeight), 0, 1};
    // The draws go into copy, which the frame then overwrites with drawn. What the shaders output
    // therefore never reaches the checked pixels.
    ID3D11RenderTargetView* scratch = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(copy, nullptr, &scratch), S_OK);
    constexpr int kDraws = 600;
    u32 readBack = 0;
    // One frame: drawn is cleared to orange, the draws fill copy, drawn replaces copy, its left
    // half goes into the swap chain's buffer, and the buffer goes to staging and to the window.
    // The checked first pixel is in that left half.
    auto frame = [&](bool withSeldom) {
        m_context->ClearRenderTargetView(rtv, kOrange);
        m_context->OMSetRenderTargets(1, &scratch, nullptr);
        m_context->RSSetViewports(1, &vp);
        m_context->VSSetShader(v, nullptr, 0);
        m_context->PSSetShader(p, nullptr, 0);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->PSSetConstantBuffers(1, 1, &once);
        if (withSeldom) m_context->PSSetConstantBuffers(2, 1, &seldom);
        m_context->Draw(3, 0);
        ID3D11Buffer* none[2] = {};
        // Empties slots 1 and 2 together, so the remaining 599 draws read neither buffer, whether
        // or not seldom was bound.
        m_context->PSSetConstantBuffers(1, 2, none);
        for (int i = 1; i < kDraws; ++i) m_context->Draw(3, 0);
        // copy is about to be a copy destination, so it is unbound as a render target first.
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
        m_context->CopyResource(copy, drawn);
        m_context->CopySubresourceRegion(buffer, 0, 0, 0, 0, copy, 0, &half);
        m_context->CopyResource(staging, buffer);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (m_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
            // Only the first pixel is read, so the row pitch does not matter.
            std::memcpy(&readBack, mapped.pData, sizeof readBack);
            m_context->Unmap(staging, 0);
        }
        EXPECT_EQ(m_swapChain->Present(0, 0), S_OK);
    };
    // The buffer seldom is read in frame 0, skipped in frames 1 to 3, and read again in the
    // counted frame.
    for (int n = 0; n < 4; ++n) frame(n == 0);  // warm: every copy, buffer and frame record made once
    const u32 presents = os::GetHeadlessScreen().Presents();
    // Starts at a value that cannot pass for the expected 0.
    s64 blocks = -1;
    {
        // Stopped before the assertions and the screen queries, whose own allocations would
        // otherwise be counted.
        test::HeapBlockCount count;
        frame(true);
        blocks = count.Stop();
    }
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(os::GetHeadlessScreen().Presents(), presents + 1);
    // Read as a little-endian word, the RGBA bytes FF 80 00 put red lowest, giving 0x0080FF. Alpha
    // is masked off. The window's word below has red highest.
    EXPECT_EQ(readBack & 0xFFFFFF, 0x0080FFu) << std::hex << readBack;
    std::vector<u32> shown;
    int width = 0, height = 0;
    ASSERT_TRUE(os::GetHeadlessScreen().LastFrame(&shown, &width, &height));
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(double(shown.front()), double(kOrangePixel), 1 << 8);
    // Unbinds the shaders first, so the context holds none of the objects released next.
    m_context->ClearState();
    for (IUnknown* u : std::initializer_list<IUnknown*>{seldom, once, p, v, scratch, rtv, staging, copy, drawn, buffer})
        u->Release();
}

// The asked frame is written once, whole; a folder that cannot take it
// leaves Present succeeding.
TEST_F(D3D11Present, AScreenshotIsTheNextFrameOnly) {
    // Needs no GL, so this test also runs under ThreadSanitizer. BGRA differs from the PNG's
    // channel order, so a missing swap would turn the orange blue.
    Start(BackEnd::JournalOnly, DXGI_FORMAT_B8G8R8A8_UNORM, kOrange);
    const std::string path = (m_folder / "shot.png").string();
    d3d11shim::WriteNextFrame(path);
    ASSERT_EQ(m_swapChain->Present(0, 0), S_OK);
    UINT width = 0, height = 0;
    const std::vector<u32> shot = ReadPng(path, &width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    ASSERT_EQ(shot.size(), std::size_t(kWidth) * kHeight);
    // ASSERT stops at the first wrong pixel instead of reporting up to 960.
    for (u32 p : shot) ASSERT_NEAR(double(p), double(kOrangePixel), 1 << 8);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 1) << "no temporary file left";

    // With the first picture gone, a second write by the next Present would show as a new file.
    std::filesystem::remove(path);
    ASSERT_EQ(m_swapChain->Present(0, 0), S_OK);
    EXPECT_FALSE(std::filesystem::exists(path)) << "one frame per request";

    // The parent folder does not exist: the picture is dropped, Present still succeeds, and the
    // folder is not created.
    d3d11shim::WriteNextFrame((m_folder / "missing" / "shot.png").string());
    EXPECT_EQ(m_swapChain->Present(0, 0), S_OK);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "missing"));
}

TEST(D3D11ScreenshotSetting, TakesIncreasingFrameNumbersFromOne) {
    struct Case {
        const char* text;
        std::vector<UINT> frames;  // empty: refused
    };
    // As many frames as the setting takes, and one more.
    std::string most;
    std::vector<UINT> mostFrames;
    // Builds "1,2,3" and so on up to the limit, next to the list it should parse to. The longest
    // setting thus follows kMaxScreenshots when that changes.
    for (UINT f = 1; f <= d3d11shim::kMaxScreenshots; ++f) {
        most += (f > 1 ? "," : "") + std::to_string(f);
        mostFrames.push_back(f);
    }
    // The extra number keeps the list increasing, so its length is the only reason to refuse it.
    const std::string tooMany = most + "," + std::to_string(d3d11shim::kMaxScreenshots + 1);
    // Pairs on either side of each rule: 100000000 is taken and 100000001 refused, "5,3" and "5,5"
    // show that the order is strict, and the 23-digit number would overflow 64 bits. Two texts
    // point into most and tooMany, which must outlive the table.
    const Case cases[] = {
        {"1", {1}},
        {"240", {240}},
        {"100000000", {100000000}},
        {"1400,1750,2100", {1400, 1750, 2100}},
        {most.c_str(), mostFrames},
        {"0", {}},
        {"", {}},
        {"-3", {}},
        {"12a", {}},
        {"100000001", {}},
        {"99999999999999999999999", {}},
        {"5,3", {}},
        {"5,5", {}},
        {"5,", {}},
        {",5", {}},
        {"1,,2", {}},
        {"1, 2", {}},
        {"1,0", {}},
        {tooMany.c_str(), {}},
    };
    for (const Case& c : cases) {
        // 77 is a marker: it must survive a refusal, and must be replaced rather than added to on
        // success.
        std::vector<UINT> frames = {77};
        EXPECT_EQ(d3d11shim::ParseScreenshotSetting(c.text, &frames), !c.frames.empty()) << c.text;
        // A refused setting leaves the caller's list alone.
        EXPECT_EQ(frames, c.frames.empty() ? std::vector<UINT>{77} : c.frames) << c.text;
    }
}

}  // namespace
}  // namespace tavik
