// The Direct3D stand-in's contexts: the hazard rule, deferred recording and
// command lists, queries over the virtual clock, and the swap chain's
// present, resize and device loss.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d11/d3d11.h"
#include "support/heap_block_count.h"

namespace {

class D3D11ContextShim : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the device exists, so that the device and all that hangs on it count as
        // objects to be released.
        m_before = d3d11shim::LiveObjects();
        DXGI_SWAP_CHAIN_DESC sc{};
        sc.BufferDesc = {64, 32, {0, 0}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0};
        sc.SampleDesc = {1, 0};
        sc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sc.BufferCount = 2;
        // The handle is the fixture's own address; no real window takes part.
        sc.OutputWindow = this;
        sc.Windowed = 1;
        const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        ASSERT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1,
                                                D3D11_SDK_VERSION, &sc, &m_swapChain, &m_device, nullptr, &m_immediate),
                  S_OK);
        ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&m_back)), S_OK);
        ASSERT_EQ(m_device->CreateRenderTargetView(m_back, nullptr, &m_rtv), S_OK);
        ASSERT_EQ(m_device->CreateDeferredContext(0, &m_deferred), S_OK);
        // Last in setup, so that a test comparing the whole journal sees its own calls alone.
        d3d11shim::ClearJournal();
    }
    void TearDown() override {
        d3d11shim::SetQueryLatency(0);
        d3d11shim::SetTimestampFrequency(1000000, false);
        d3d11shim::ClearJournal();
        // Entries may be null, either because setup stopped early or because a test gave up its
        // reference and cleared the member.
        for (IUnknown* o : std::vector<IUnknown*>{m_deferred, m_rtv, m_back, m_immediate, m_swapChain, m_device})
            if (o) o->Release();
        EXPECT_EQ(d3d11shim::LiveObjects(), m_before);
    }
    // A structured buffer with a shader-resource and an unordered-access view.
    void MakeBuffer(ID3D11Buffer** buffer, ID3D11ShaderResourceView** srv, ID3D11UnorderedAccessView** uav) {
        const D3D11_BUFFER_DESC d = {256,
                                     D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                                     0,
                                     D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                                     16};
        ASSERT_EQ(m_device->CreateBuffer(&d, nullptr, buffer), S_OK);
        D3D11_SHADER_RESOURCE_VIEW_DESC s{};
        s.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        s.Buffer = {0, 16};
        ASSERT_EQ(m_device->CreateShaderResourceView(*buffer, &s, srv), S_OK);
        D3D11_UNORDERED_ACCESS_VIEW_DESC u{};
        u.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        u.Buffer = {0, 16, 0};
        ASSERT_EQ(m_device->CreateUnorderedAccessView(*buffer, &u, uav), S_OK);
    }
    // Returns the first texel's four bytes, or an empty vector if the back buffer was not cleared,
    // so empty() in the tests means that no clear has reached it.
    std::vector<unsigned char> BackBufferTexel() {
        std::vector<unsigned char> bytes;
        d3d11shim::RegionKind kind{};
        EXPECT_TRUE(d3d11shim::ReadSubresource(m_back, 0, 0, &bytes, &kind));
        if (kind != d3d11shim::RegionKind::Cleared) return {};
        return std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4);
    }
    // The getter adds a reference, which is dropped at once. The result is for comparing pointers
    // and must not be released by the caller.
    ID3D11RenderTargetView* BoundTarget(ID3D11DeviceContext* c) {
        ID3D11RenderTargetView* v = nullptr;
        c->OMGetRenderTargets(1, &v, nullptr);
        if (v) v->Release();
        return v;
    }

    // Setup takes one reference for each pointer below and teardown gives it back. A test that
    // releases one early has to null the member, or it would be released twice.
    long m_before = 0;
    ID3D11Device* m_device = nullptr;
    ID3D11DeviceContext* m_immediate = nullptr;
    ID3D11DeviceContext* m_deferred = nullptr;
    IDXGISwapChain* m_swapChain = nullptr;
    ID3D11Texture2D* m_back = nullptr;
    ID3D11RenderTargetView* m_rtv = nullptr;
};

TEST_F(D3D11ContextShim, BindingAResourceForWritingUnbindsItsReads) {
    ID3D11Buffer* buffer = nullptr;
    ID3D11ShaderResourceView* srv = nullptr;
    ID3D11UnorderedAccessView* uav = nullptr;
    MakeBuffer(&buffer, &srv, &uav);
    // The rule has to hold on the deferred context while it records, not just on the immediate
    // one.
    for (ID3D11DeviceContext* c : {m_immediate, m_deferred}) {
        ID3D11ShaderResourceView* read = nullptr;
        c->PSSetShaderResources(3, 1, &srv);
        c->PSGetShaderResources(3, 1, &read);
        EXPECT_EQ(read, srv);
        // The getter added a reference to the view it returned.
        if (read) read->Release();
        // The write goes to the compute stage and the read was on the pixel stage, so the rule
        // works on the resource across stages and not slot by slot.
        c->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
        c->PSGetShaderResources(3, 1, &read);
        EXPECT_EQ(read, nullptr) << "the write binding unbinds the read";
        // While written, it cannot be bound for reading.
        c->PSSetShaderResources(3, 1, &srv);
        c->PSGetShaderResources(3, 1, &read);
        EXPECT_EQ(read, nullptr);
        // Drops the write binding, after which the same read is accepted again.
        c->ClearState();
        c->PSSetShaderResources(3, 1, &srv);
        c->PSGetShaderResources(3, 1, &read);
        EXPECT_EQ(read, srv);
        if (read) read->Release();
        c->ClearState();
    }
    ID3D11CommandList* list = nullptr;
    // The deferred context has recorded the calls made in the loop. Finishing and releasing the
    // list discards that recording before the buffer and its views go.
    EXPECT_EQ(m_deferred->FinishCommandList(0, &list), S_OK);
    list->Release();
    for (IUnknown* o : std::vector<IUnknown*>{uav, srv, buffer}) o->Release();
}

TEST_F(D3D11ContextShim, ABoundDepthViewHidesReadsOfItsTexture) {
    // The size of the target it is bound with.
    D3D11_TEXTURE2D_DESC d = {64,
                              32,
                              1,
                              1,
                              DXGI_FORMAT_R24G8_TYPELESS,
                              {1, 0},
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE,
                              0,
                              0};
    ID3D11Texture2D* depth = nullptr;
    ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, &depth), S_OK);
    D3D11_DEPTH_STENCIL_VIEW_DESC dd{};
    // The texture itself is typeless, which lets one resource carry this depth format and the
    // shader-readable R24 format below.
    dd.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    dd.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilView(depth, &dd, &dsv), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC sd{};
    sd.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    sd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    sd.Texture2D = {0, 1};
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(depth, &sd, &srv), S_OK);

    ID3D11ShaderResourceView* read = nullptr;
    m_immediate->PSSetShaderResources(0, 1, &srv);
    m_immediate->OMSetRenderTargets(1, &m_rtv, dsv);
    m_immediate->PSGetShaderResources(0, 1, &read);
    EXPECT_EQ(read, nullptr) << "the depth binding unbinds the read";
    ID3D11DepthStencilView* bound = nullptr;
    // Asks for no colour targets, just the depth view; the getter adds a reference that is
    // released further down.
    m_immediate->OMGetRenderTargets(0, nullptr, &bound);
    EXPECT_EQ(bound, dsv);
    // The context holds its own reference: the caller's release leaves it alive.
    const long views = d3d11shim::LiveObjects(d3d11shim::ObjectType::View);
    // Both of the test's references go, yet the count of views stays the same because the binding
    // still holds one. ClearState then drops that last reference, and the count falls by exactly
    // one.
    dsv->Release();
    if (bound) bound->Release();
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::View), views);
    m_immediate->ClearState();
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::View), views - 1);
    srv->Release();
    depth->Release();
}

TEST_F(D3D11ContextShim, ARenderTargetClearFillsOnlyWhatItsViewCovers) {
    D3D11_TEXTURE2D_DESC d = {
        8, 8, 1, 2, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, &texture), S_OK);
    D3D11_RENDER_TARGET_VIEW_DESC rd{};
    rd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rd.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    // Mip 0, first slice 1, one slice: the view covers the second of the texture's two slices.
    rd.Texture2DArray = {0, 1, 1};
    ID3D11RenderTargetView* second = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(texture, &rd, &second), S_OK);
    const float green[4] = {0, 1, 0, 1};
    m_immediate->ClearRenderTargetView(second, green);
    std::vector<unsigned char> bytes;
    d3d11shim::RegionKind kind{};
    // The read succeeds for a slice never written; its kind is what tells the caller that the
    // bytes mean nothing.
    ASSERT_TRUE(d3d11shim::ReadSubresource(texture, 0, 0, &bytes, &kind));
    EXPECT_EQ(kind, d3d11shim::RegionKind::Undefined) << "slice 0 is not in the view";
    ASSERT_TRUE(d3d11shim::ReadSubresource(texture, 1, 0, &bytes, &kind));
    EXPECT_EQ(kind, d3d11shim::RegionKind::Cleared);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
              (std::vector<unsigned char>{0, 255, 0, 255}));
    second->Release();
    texture->Release();
}

TEST_F(D3D11ContextShim, DeferredWorkReachesStorageOnlyWhenExecuted) {
    EXPECT_EQ(m_immediate->GetType(), D3D11_DEVICE_CONTEXT_IMMEDIATE);
    EXPECT_EQ(m_deferred->GetType(), D3D11_DEVICE_CONTEXT_DEFERRED);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m_deferred->OMSetRenderTargets(1, &m_rtv, nullptr);
    m_deferred->ClearRenderTargetView(m_rtv, red);
    EXPECT_EQ(BoundTarget(m_deferred), m_rtv);
    EXPECT_TRUE(BackBufferTexel().empty()) << "recorded, not run";

    ID3D11CommandList* list = nullptr;
    // An immediate context cannot finish a list. The refused call leaves no journal entry: the
    // journal compared at the end has a single FinishCommandList, the deferred one.
    EXPECT_EQ(m_immediate->FinishCommandList(0, &list), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(m_deferred->FinishCommandList(0, &list), S_OK);
    EXPECT_EQ(BoundTarget(m_deferred), nullptr) << "finishing clears the deferred state";
    // Setting the target and clearing it. The BoundTarget query made in between is not recorded.
    EXPECT_EQ(d3d11shim::CommandCount(list), 2u);
    EXPECT_TRUE(BackBufferTexel().empty());

    // The clock advances by one for each of the list's two commands when they run, and
    // ExecuteCommandList adds nothing itself.
    const std::uint64_t before = d3d11shim::ContextClock(m_immediate);
    // The zero asks for no restoring of state, which is why no target is bound afterwards.
    m_immediate->ExecuteCommandList(list, 0);
    EXPECT_EQ(BackBufferTexel(), (std::vector<unsigned char>{255, 0, 0, 255}));
    EXPECT_EQ(BoundTarget(m_immediate), nullptr) << "executing leaves the immediate state cleared";
    EXPECT_EQ(d3d11shim::ContextClock(m_immediate), before + 2);
    // Calls are journalled when made, not again when their list runs.
    EXPECT_EQ(d3d11shim::Journal(), (std::vector<std::string>{"OMSetRenderTargets", "ClearRenderTargetView",
                                                              "FinishCommandList", "ExecuteCommandList"}));
    list->Release();
}

// A renderer records a list a frame: once the first frames have sized the
// recording's storage, later ones take nothing from the heap, and what a
// discard wrote still reaches the buffer when its list runs.
TEST_F(D3D11ContextShim, SteadyFramesOfDeferredRecordingTakeNoHeapBlocks) {
    const D3D11_BUFFER_DESC cd = {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* constants = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&cd, nullptr, &constants), S_OK);
    ID3D11Buffer* structured = nullptr;
    ID3D11ShaderResourceView* srv = nullptr;
    ID3D11UnorderedAccessView* uav = nullptr;
    MakeBuffer(&structured, &srv, &uav);
    const D3D11_VIEWPORT viewport = {0, 0, 64, 32, 0, 1};
    const D3D11_RECT scissor = {0, 0, 64, 32};
    // Records, finishes and runs one frame, then returns whether the number written through the
    // discard map arrived in the buffer. It reports by bool because gtest's ASSERT macros need a
    // function returning void.
    auto frame = [&](std::uint32_t n) {
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        m_deferred->OMSetRenderTargets(1, &m_rtv, nullptr);
        m_deferred->RSSetViewports(1, &viewport);
        m_deferred->RSSetScissorRects(1, &scissor);
        m_deferred->ClearRenderTargetView(m_rtv, grey);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Direct3D takes a discard as the first map of a dynamic buffer on a deferred context, so
        // each frame starts its constants afresh.
        if (m_deferred->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) != S_OK) return false;
        std::memcpy(mapped.pData, &n, sizeof n);
        m_deferred->Unmap(constants, 0);
        m_deferred->PSSetConstantBuffers(0, 1, &constants);
        m_deferred->PSSetShaderResources(0, 1, &srv);
        m_deferred->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        // The same buffer was just bound for reading, so each frame also goes through the
        // unbinding of reads.
        m_deferred->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
        ID3D11CommandList* list = nullptr;
        if (m_deferred->FinishCommandList(0, &list) != S_OK) return false;
        m_immediate->ExecuteCommandList(list, 0);
        list->Release();
        std::uint32_t written = 0;
        // Read after the list has run; the map on the deferred context only recorded the bytes.
        std::memcpy(&written, d3d11shim::BufferBytes(constants), sizeof written);
        return written == n;
    };
    // Three frames to let the storage grow before counting starts.
    for (std::uint32_t n = 1; n <= 3; ++n) ASSERT_TRUE(frame(n));
    // Empties the journal, so that the entries of the warm-up frames do not add to its growth
    // while blocks are counted.
    d3d11shim::ClearJournal();
    tavik::test::HeapBlockCount count;
    bool ran = true;
    // No assertion inside the counted stretch; the results are gathered in ran and checked after
    // the count has stopped.
    for (std::uint32_t n = 4; n <= 6; ++n) ran &= frame(n);
    EXPECT_EQ(count.Stop(), 0) << "first block: " << count.Size(0) << " bytes";
    EXPECT_TRUE(ran);
    for (IUnknown* o : std::vector<IUnknown*>{uav, srv, structured, constants}) o->Release();
}

TEST_F(D3D11ContextShim, FailedFinishesDropTheRecording) {
    struct Case {
        const char* what;
        HRESULT injected;  // FailNext; 0: the device is lost instead
        HRESULT expected;
    };
    // The order matters: a lost device stays lost, so the out-of-memory case has to come first.
    const Case cases[] = {
        {"out of memory", E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"device removed", 0, DXGI_ERROR_DEVICE_REMOVED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        m_deferred->OMSetRenderTargets(1, &m_rtv, nullptr);
        m_deferred->ClearRenderTargetView(m_rtv, blue);
        if (c.injected)
            d3d11shim::FailNext("FinishCommandList", c.injected);
        else
            d3d11shim::RemoveDevice(m_device, DXGI_ERROR_DEVICE_HUNG);
        ID3D11CommandList* list = nullptr;
        EXPECT_EQ(m_deferred->FinishCommandList(0, &list), c.expected);
        // A failed finish hands out no list, yet it clears the deferred state just as a successful
        // one does.
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(BoundTarget(m_deferred), nullptr);
    }
    // The device reports the cause, hung, while FinishCommandList and Present report the general
    // removed code.
    EXPECT_EQ(m_device->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_HUNG);
    EXPECT_EQ(m_swapChain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED);
    // A reset is the exception: Present passes that code on as it is.
    d3d11shim::RemoveDevice(m_device, DXGI_ERROR_DEVICE_RESET);
    EXPECT_EQ(m_swapChain->Present(0, 0), DXGI_ERROR_DEVICE_RESET);
    // Neither recording was turned into a list, so no blue reached the back buffer.
    EXPECT_TRUE(BackBufferTexel().empty());
}

TEST_F(D3D11ContextShim, ResizeWaitsForEveryReferenceIncludingBindings) {
    // The binding holds the view and the view holds the back buffer. With the fixture's own
    // references gone, this chain alone is enough to block the resize.
    m_immediate->OMSetRenderTargets(1, &m_rtv, nullptr);
    m_rtv->Release();
    m_rtv = nullptr;
    m_back->Release();
    m_back = nullptr;
    EXPECT_EQ(m_swapChain->ResizeBuffers(0, 128, 64, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    m_immediate->ClearState();
    // A count of 0 and an unknown format keep the current ones, so just the size changes, from 64
    // by 32 to 128 by 64.
    EXPECT_EQ(m_swapChain->ResizeBuffers(0, 128, 64, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    DXGI_SWAP_CHAIN_DESC d{};
    m_swapChain->GetDesc(&d);
    EXPECT_EQ(d.BufferDesc.Width, 128u);
}

TEST_F(D3D11ContextShim, PresentJournalsItsIntervalAndFlushes) {
    EXPECT_EQ(m_swapChain->Present(1, 0), S_OK);
    EXPECT_EQ(m_swapChain->Present(0, 0), S_OK);
    // Direct3D accepts sync intervals from 0 to 4.
    EXPECT_EQ(m_swapChain->Present(5, 0), DXGI_ERROR_INVALID_CALL);
    d3d11shim::FailNext("Present", E_FAIL);
    EXPECT_EQ(m_swapChain->Present(1, 0), E_FAIL);
    // Four presents were tried; the refused one and the injected failure leave neither an interval
    // nor a flush.
    EXPECT_EQ(d3d11shim::PresentIntervals(m_swapChain), (std::vector<UINT>{1, 0}));
    EXPECT_EQ(d3d11shim::FlushCount(m_immediate), 2u);
    // Starts as 1, so the 0 below has to come from the call.
    BOOL full = 1;
    ASSERT_EQ(m_swapChain->SetFullscreenState(1, nullptr), S_OK);
    d3d11shim::LoseFullscreen(m_swapChain);
    m_swapChain->GetFullscreenState(&full, nullptr);
    EXPECT_EQ(full, 0);
}

TEST_F(D3D11ContextShim, TimestampsReadTheVirtualClockOnceFlushed) {
    ID3D11Query* stamp = nullptr;
    ID3D11Query* disjoint = nullptr;
    D3D11_QUERY_DESC desc = {D3D11_QUERY_TIMESTAMP, 0};
    ASSERT_EQ(m_device->CreateQuery(&desc, &stamp), S_OK);
    desc.Query = D3D11_QUERY_TIMESTAMP_DISJOINT;
    ASSERT_EQ(m_device->CreateQuery(&desc, &disjoint), S_OK);
    desc.Query = D3D11_QUERY_OCCLUSION;
    ID3D11Query* other = nullptr;
    EXPECT_EQ(m_device->CreateQuery(&desc, &other), E_INVALIDARG);

    std::uint64_t t = 0;
    EXPECT_EQ(m_immediate->GetData(stamp, &t, sizeof(t), 0), DXGI_ERROR_INVALID_CALL) << "never ended";
    // A result now needs two flushes of the immediate context after the query has ended.
    d3d11shim::SetQueryLatency(2);
    d3d11shim::SetTimestampFrequency(1000, true);
    m_immediate->Begin(disjoint);
    m_immediate->ClearState();
    m_immediate->ClearState();
    // A timestamp query has no Begin; its End takes the stamp, inside the disjoint pair.
    m_immediate->End(stamp);
    m_immediate->End(disjoint);
    // Still equal to the stamp, because ending the disjoint query does not move the clock.
    const std::uint64_t clock = d3d11shim::ContextClock(m_immediate);
    m_immediate->ClearState();  // after the stamp: not in it
    // Polling does not count as a flush: after this call and one Flush the result is still
    // pending.
    EXPECT_EQ(m_immediate->GetData(stamp, &t, sizeof(t), 0), S_FALSE);
    m_immediate->Flush();
    EXPECT_EQ(m_immediate->GetData(stamp, &t, sizeof(t), 0), S_FALSE);
    m_deferred->Flush();  // not the immediate context's
    // Present is the second flush that counts, after the explicit one; the deferred context's
    // flush does not.
    EXPECT_EQ(m_swapChain->Present(0, 0), S_OK);
    // Four bytes cannot hold the 64-bit stamp, and the size is checked even when the result is
    // ready.
    EXPECT_EQ(m_immediate->GetData(stamp, &t, 4, 0), E_INVALIDARG);
    EXPECT_EQ(m_deferred->GetData(stamp, &t, sizeof(t), 0), DXGI_ERROR_INVALID_CALL);
    ASSERT_EQ(m_immediate->GetData(stamp, &t, sizeof(t), 0), S_OK);
    EXPECT_EQ(t, clock);
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT d{};
    ASSERT_EQ(m_immediate->GetData(disjoint, &d, sizeof(d), 0), S_OK);
    EXPECT_EQ(d.Frequency, 1000u);
    EXPECT_EQ(d.Disjoint, 1);

    // Ended on a deferred context, stamped when the list runs.
    d3d11shim::SetQueryLatency(0);
    // Reuses the query; the new End replaces the old stamp once the list runs.
    m_deferred->End(stamp);
    ID3D11CommandList* list = nullptr;
    ASSERT_EQ(m_deferred->FinishCommandList(0, &list), S_OK);
    m_immediate->ClearState();
    m_immediate->ExecuteCommandList(list, 0);
    list->Release();
    ASSERT_EQ(m_immediate->GetData(stamp, &t, sizeof(t), 0), S_OK);
    // The two ticks are the ClearState after the first stamp and the one made between recording
    // and executing. A stamp taken while recording would have given clock + 1.
    EXPECT_EQ(t, clock + 2);
    stamp->Release();
    disjoint->Release();
}

}  // namespace
