// The Direct3D stand-in's draws, dispatches, clears and mip generation:
// what the debug layer refuses, what a valid call journals, and what the
// calls do to real bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "d3d11/d3d11.h"
#include "d3d11/d3d11_bytecode.h"
#include "d3d9perf/d3d9perf.h"
#include "shim_device_fixture.h"
#include "support/heap_block_count.h"

namespace {

using d3d11shim::Bytecode;
using d3d11shim::ComponentType;
using d3d11shim::ShaderType;

// Widens byte by byte, which is right for ASCII names only; other bytes would need a real
// conversion.
std::u16string Wide(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// Public: the case tables' lambdas reach into the fixture.
class D3D11DrawShim : public tavik::test::ShimDeviceTest {
public:
    // Set in the constructor because gtest builds the fixture before it calls SetUp. The info
    // queue that SetUp asks for exists only on a device with the debug layer.
    D3D11DrawShim() { m_flags = D3D11_CREATE_DEVICE_DEBUG; }
    void SetUp() override {
        ShimDeviceTest::SetUp();
        m_device->GetImmediateContext(&m_context);
        ASSERT_EQ(m_device->QueryInterface(IID_ID3D11InfoQueue, reinterpret_cast<void**>(&m_queue)), S_OK);
        // The journals and the marker stack are reached without a device, so they outlive one.
        // Whatever an earlier test or device creation left there has to go before a test counts
        // entries.
        d3d11shim::ClearDrawJournal();
        d3d11shim::ClearJournal();
        d3d9perf::ClearThread();
    }
    void TearDown() override {
        d3d11shim::RegisterKernel("Double", nullptr);  // its lambda holds the test's locals
        d3d9perf::ClearThread();
        d3d9perf::SetStatus(0);
        // Unbinds everything first, so the context holds no binding to an object when the loop
        // below drops the tests' references.
        if (m_context) m_context->ClearState();
        // One release per Keep call. A test that hands an object to Keep must not release it as
        // well.
        for (IUnknown* o : m_objects) o->Release();
        if (m_queue) m_queue->Release();
        if (m_context) m_context->Release();
        ShimDeviceTest::TearDown();
    }
    template <class T>
    T* Keep(T* o) {
        // A creation that failed leaves null, which is passed through to the caller and never
        // reaches the release loop in TearDown.
        if (o) m_objects.push_back(o);
        return o;
    }
    // Creates a buffer owned by the fixture. A failure is recorded but does not stop the test, so
    // the result can be null. Without data the descriptor pointer is null too, since a descriptor
    // pointing at no bytes is not a valid way to ask for an unfilled buffer.
    ID3D11Buffer* Buffer(UINT bytes, UINT bind, const void* data = nullptr, UINT misc = 0, UINT stride = 0,
                         D3D11_USAGE usage = D3D11_USAGE_DEFAULT) {
        // Map with WRITE_DISCARD needs a dynamic buffer with CPU write access, so the access flag
        // follows from the usage and callers pass only the latter.
        const D3D11_BUFFER_DESC d = {bytes, usage, bind, usage == D3D11_USAGE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0u,
                                     misc,  stride};
        const D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
        ID3D11Buffer* b = nullptr;
        EXPECT_EQ(m_device->CreateBuffer(&d, data ? &init : nullptr, &b), S_OK);
        return Keep(b);
    }
    // Creates a square texture with one array slice. Initial data works only with a single mip
    // level: CreateTexture2D reads one descriptor per subresource, and just one is supplied.
    ID3D11Texture2D* Texture(UINT size, DXGI_FORMAT format, UINT bind, UINT mips = 1, UINT misc = 0, UINT samples = 1,
                             const void* data = nullptr) {
        D3D11_TEXTURE2D_DESC d{};
        d.Width = d.Height = size;
        d.MipLevels = mips;
        d.ArraySize = 1;
        d.Format = format;
        d.SampleDesc = {samples, 0};
        d.BindFlags = bind;
        d.MiscFlags = misc;
        // The row pitch assumes four bytes per texel. A format of another size can be created
        // here, but not with initial data.
        const D3D11_SUBRESOURCE_DATA init = {data, size * 4, 0};
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, data ? &init : nullptr, &t), S_OK);
        return Keep(t);
    }
    // A null description gives a view of mip 0 in the resource's own format, so the resource must
    // not be typeless.
    ID3D11RenderTargetView* Rtv(ID3D11Resource* r) {
        ID3D11RenderTargetView* v = nullptr;
        EXPECT_EQ(m_device->CreateRenderTargetView(r, nullptr, &v), S_OK);
        return Keep(v);
    }
    std::vector<unsigned char> Code(ShaderType type, std::vector<d3d11shim::SignatureElement> inputs = {},
                                    std::string kernel = {}) {
        Bytecode b;
        b.type = type;
        b.inputs = std::move(inputs);
        b.kernel = std::move(kernel);
        return d3d11shim::WriteBytecode(b);
    }
    ID3D11VertexShader* Vs(const std::vector<unsigned char>& code) {
        ID3D11VertexShader* s = nullptr;
        EXPECT_EQ(m_device->CreateVertexShader(code.data(), code.size(), nullptr, &s), S_OK);
        return Keep(s);
    }
    ID3D11PixelShader* Ps() {
        const auto code = Code(ShaderType::Pixel);
        ID3D11PixelShader* s = nullptr;
        EXPECT_EQ(m_device->CreatePixelShader(code.data(), code.size(), nullptr, &s), S_OK);
        return Keep(s);
    }
    // The name does not have to be registered yet to be written into the code; it picks the
    // function that a dispatch calls.
    ID3D11ComputeShader* Cs(const std::string& kernel) {
        const auto code = Code(ShaderType::Compute, {}, kernel);
        ID3D11ComputeShader* s = nullptr;
        EXPECT_EQ(m_device->CreateComputeShader(code.data(), code.size(), nullptr, &s), S_OK);
        return Keep(s);
    }
    // One float4 element at offset 0 of slot 0, so a vertex takes 16 bytes. The layout is created
    // against the given shader code and must agree with its inputs; a draw then checks it against
    // the shader really bound.
    ID3D11InputLayout* Layout(const char* semantic, const std::vector<unsigned char>& vs) {
        const D3D11_INPUT_ELEMENT_DESC e = {
            semantic, 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        ID3D11InputLayout* l = nullptr;
        EXPECT_EQ(m_device->CreateInputLayout(&e, 1, vs.data(), vs.size(), &l), S_OK);
        return Keep(l);
    }
    // A pipeline a draw of up to 4 vertices (16 bytes each) accepts: indices
    // 0..3 in a 4-entry 16-bit index buffer, one 8x8 target.
    void BindValidPipeline() {
        // The code is kept in a member because the layout is created from the same bytes as the
        // shader; the two therefore match.
        m_vsCode = Code(ShaderType::Vertex, {{"POSITION", 0, ComponentType::Float, 4}});
        m_vs = Vs(m_vsCode);
        m_layout = Layout("POSITION", m_vsCode);
        // 64 bytes at a stride of 16 make four vertices, numbers 0 to 3. The limits in the refusal
        // cases are worked out from this size.
        m_vb = Buffer(64, D3D11_BIND_VERTEX_BUFFER);
        const std::uint16_t indices[4] = {0, 1, 2, 3};
        m_ib = Buffer(8, D3D11_BIND_INDEX_BUFFER, indices);
        m_target = Texture(8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        m_rtv = Rtv(m_target);
        m_context->VSSetShader(m_vs, nullptr, 0);
        m_context->PSSetShader(Ps(), nullptr, 0);
        m_context->IASetInputLayout(m_layout);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        const UINT stride = 16, offset = 0;
        // Offset 0 leaves all 64 bytes to the draw. A test may bind the same buffer again with
        // another offset to shrink what is left.
        m_context->IASetVertexBuffers(0, 1, &m_vb, &stride, &offset);
        m_context->IASetIndexBuffer(m_ib, DXGI_FORMAT_R16_UINT, 0);
        m_context->OMSetRenderTargets(1, &m_rtv, nullptr);
    }
    // Searches the journal of calls, which is separate from the journal of draws. Each comparison
    // adds 0 or 1 to the count.
    static int JournalNames(const char* name) {
        int n = 0;
        for (const auto& j : d3d11shim::Journal()) n += j == name;
        return n;
    }
    // Returns all messages queued so far, not just new ones. Tests note the size before a call and
    // compare it afterwards.
    std::vector<std::string> Messages() { return d3d11shim::InfoQueueMessages(m_queue); }
    // Reads the whole subresource and cuts it to its first bytes, which is the top left texel when
    // the texel size is passed. A shorter result would be padded with zeros by resize, so the
    // comparison would then fail or, for zero bytes, pass.
    std::vector<unsigned char> Texel(ID3D11Resource* t, UINT subresource, UINT bytes) {
        std::vector<unsigned char> all;
        d3d11shim::RegionKind kind{};
        EXPECT_TRUE(d3d11shim::ReadSubresource(t, subresource, 0, &all, &kind));
        all.resize(bytes);
        return all;
    }

    // Holds a reference of its own, released in TearDown. The helpers that bind state go through
    // this pointer, so swapping it redirects them to another context.
    ID3D11DeviceContext* m_context = nullptr;
    ID3D11InfoQueue* m_queue = nullptr;
    // Owns one reference to each object passed to Keep; the typed pointers below only borrow from
    // it.
    std::vector<IUnknown*> m_objects;
    std::vector<unsigned char> m_vsCode;
    ID3D11VertexShader* m_vs = nullptr;
    ID3D11InputLayout* m_layout = nullptr;
    ID3D11Buffer *m_vb = nullptr, *m_ib = nullptr;
    // Replaced by every BindValidPipeline call, so a write count read from it belongs to the
    // newest target only.
    ID3D11Texture2D* m_target = nullptr;
    ID3D11RenderTargetView* m_rtv = nullptr;
};

// Each case starts from a pipeline that is known to draw and changes one thing, so the single
// message expected can only come from that change or from the draw's own arguments.
TEST_F(D3D11DrawShim, AFailedCheckReportsAndDrawsNothing) {
    struct Case {
        const char* what;
        std::function<void(D3D11DrawShim&)> breakIt;
        std::function<void(ID3D11DeviceContext*)> draw;
        const char* message;  // null: the draw is valid
    };
    auto draw3 = [](ID3D11DeviceContext* c) { c->Draw(3, 0); };
    // With four vertices and four indices, Draw(5, 0) needs 80 of 64 bytes, DrawIndexed(3, 2, 0)
    // reads entries 2 to 4, and DrawIndexed(4, 0, 1) turns index 3 into vertex 4. The starts of
    // 0xFFFFFFFF catch sums done in 32 bits: 0xFFFFFFFF + 3 wraps to 2 and would look in range.
    const std::vector<Case> cases = {
        {"valid", [](D3D11DrawShim&) {}, draw3, nullptr},
        {"valid indexed", [](D3D11DrawShim&) {}, [](ID3D11DeviceContext* c) { c->DrawIndexed(4, 0, 0); }, nullptr},
        {"no vertex shader", [](D3D11DrawShim& t) { t.m_context->VSSetShader(nullptr, nullptr, 0); }, draw3,
         "no vertex shader bound"},
        {"no topology",
         [](D3D11DrawShim& t) { t.m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED); }, draw3,
         "no primitive topology"},
        {"no layout", [](D3D11DrawShim& t) { t.m_context->IASetInputLayout(nullptr); }, draw3, "no input layout"},
        {"layout of another shader",
         [](D3D11DrawShim& t) {
             // The layout is valid for the shader it was created with, so creating it reports
             // nothing. It is the draw that finds TEXCOORD where the bound shader wants POSITION.
             const auto other = t.Code(ShaderType::Vertex, {{"TEXCOORD", 0, ComponentType::Float, 4}});
             t.m_context->IASetInputLayout(t.Layout("TEXCOORD", other));
         },
         draw3, "does not match"},
        {"no vertex buffer",
         [](D3D11DrawShim& t) {
             // Slot 0 is emptied by binding a null buffer, which still needs valid stride and
             // offset arrays.
             ID3D11Buffer* none = nullptr;
             const UINT zero = 0;
             t.m_context->IASetVertexBuffers(0, 1, &none, &zero, &zero);
         },
         draw3, "has no vertex buffer"},
        {"vertices past the buffer", [](D3D11DrawShim&) {}, [](ID3D11DeviceContext* c) { c->Draw(5, 0); },
         "reads past its vertex buffer"},
        {"offset pushes past the buffer",
         [](D3D11DrawShim& t) {
             // Skipping 16 bytes leaves 48, enough for three vertices. Draw(4, 0) needs 64 and
             // fails, though it would fit at offset 0.
             const UINT stride = 16, offset = 16;
             t.m_context->IASetVertexBuffers(0, 1, &t.m_vb, &stride, &offset);
         },
         [](ID3D11DeviceContext* c) { c->Draw(4, 0); }, "reads past its vertex buffer"},
        {"instances past the buffer", [](D3D11DrawShim&) {},
         [](ID3D11DeviceContext* c) { c->DrawInstanced(2, 3, 0xFFFFFFFFu, 0); }, "reads past its vertex buffer"},
        {"indices past the index buffer", [](D3D11DrawShim&) {},
         [](ID3D11DeviceContext* c) { c->DrawIndexed(3, 2, 0); }, "run past the index buffer"},
        {"start index 0xFFFFFFFF", [](D3D11DrawShim&) {},
         [](ID3D11DeviceContext* c) { c->DrawIndexed(3, 0xFFFFFFFFu, 0); }, "run past the index buffer"},
        {"base vertex past the buffer", [](D3D11DrawShim&) {}, [](ID3D11DeviceContext* c) { c->DrawIndexed(4, 0, 1); },
         "reads past its vertex buffer"},
        {"no index buffer", [](D3D11DrawShim& t) { t.m_context->IASetIndexBuffer(nullptr, DXGI_FORMAT_R16_UINT, 0); },
         [](ID3D11DeviceContext* c) { c->DrawIndexed(3, 0, 0); }, "no index buffer bound"},
        {"index format", [](D3D11DrawShim& t) { t.m_context->IASetIndexBuffer(t.m_ib, DXGI_FORMAT_R8_UINT, 0); },
         [](ID3D11DeviceContext* c) { c->DrawIndexed(3, 0, 0); }, "neither R16_UINT nor R32_UINT"},
        {"a shader without inputs needs no buffers",
         [](D3D11DrawShim& t) {
             // SV_VertexID is a system value that the pipeline generates, so nothing has to be
             // fetched and even 300 vertices are in range.
             t.m_context->VSSetShader(t.Vs(t.Code(ShaderType::Vertex, {{"SV_VertexID", 0, ComponentType::UInt, 1}})),
                                      nullptr, 0);
             t.m_context->IASetInputLayout(nullptr);
             // A call for zero slots may pass null arrays and changes no binding. The call with a
             // null buffer below is the one that empties slot 0.
             t.m_context->IASetVertexBuffers(0, 0, nullptr, nullptr, nullptr);
             ID3D11Buffer* none = nullptr;
             const UINT zero = 0;
             t.m_context->IASetVertexBuffers(0, 1, &none, &zero, &zero);
         },
         [](ID3D11DeviceContext* c) { c->Draw(300, 0); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops whatever the previous case left bound before a new set of objects is bound.
        m_context->ClearState();
        BindValidPipeline();
        c.breakIt(*this);
        d3d11shim::ClearDrawJournal();
        // Counted after breakIt, so a message from changing the pipeline would not be mistaken for
        // one from the draw.
        const std::size_t before = Messages().size();
        // Has to be read after BindValidPipeline, which has just created another target.
        const std::uint64_t writes = d3d11shim::WriteGeneration(m_target);
        c.draw(m_context);
        const auto messages = Messages();
        if (!c.message) {
            EXPECT_EQ(d3d11shim::DrawJournal().size(), 1u);
            EXPECT_EQ(messages.size(), before);
            EXPECT_EQ(d3d11shim::WriteGeneration(m_target), writes + 1);
            continue;
        }
        EXPECT_TRUE(d3d11shim::DrawJournal().empty());
        EXPECT_EQ(d3d11shim::WriteGeneration(m_target), writes) << "nothing drawn";
        // An assertion rather than an expectation, because back() below needs at least one
        // message.
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_NE(messages.back().find(c.message), std::string::npos) << messages.back();
    }
}

TEST_F(D3D11DrawShim, AValidDrawJournalsItsBindingsMarkersAndConstants) {
    BindValidPipeline();
    ID3D11Buffer* cb = Buffer(16, D3D11_BIND_CONSTANT_BUFFER, nullptr, 0, 0, D3D11_USAGE_DYNAMIC);
    // Replaces the contents through DISCARD. An assertion inside a lambda leaves the lambda only,
    // and the lambda must return void for it to compile.
    auto write = [&](std::uint32_t value) {
        D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(m_context->Map(cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        std::memcpy(m.pData, &value, 4);
        m_context->Unmap(cb, 0);
    };
    write(0x11111111);
    // Slot 13 is the last one the API offers, as it has 14 constant buffer slots per stage, so
    // this also covers the end of the range.
    m_context->PSSetConstantBuffers(13, 1, &cb);
    ID3D11Texture2D* sampled = Texture(4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(sampled, nullptr, &srv), S_OK);
    Keep(srv);
    m_context->PSSetShaderResources(2, 1, &srv);
    // Zeroed first, so depth and stencil testing stay off. The comparison and stencil operations
    // still need valid values, for which zero does not serve.
    D3D11_DEPTH_STENCIL_DESC dd{};
    dd.DepthFunc = D3D11_COMPARISON_LESS;
    dd.FrontFace =
        dd.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    ID3D11DepthStencilState* ds = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilState(&dd, &ds), S_OK);
    Keep(ds);
    m_context->OMSetDepthStencilState(ds, 7);
    const D3D11_VIEWPORT vp = {0, 0, 8, 8, 0, 1};
    m_context->RSSetViewports(1, &vp);

    D3DPERF_BeginEvent(0xFF0000, Wide("Frame").c_str());
    D3DPERF_BeginEvent(0xFF0000, Wide("Opaque").c_str());
    // Entries 1 to 3 of the index buffer hold 1, 2 and 3; the base of -1 turns them into vertices
    // 0 to 2. The sum is in range although the base alone is negative.
    m_context->DrawIndexed(3, 1, -1);
    // Closes "Opaque" only. "Frame" stays open across the second draw, and TearDown clears what is
    // left on the thread.
    D3DPERF_EndEvent();
    // Overwrites the buffer the first draw used. A record that kept just a pointer to the buffer
    // would now show the new value for both draws.
    write(0x22222222);
    m_context->Draw(3, 0);

    const auto journal = d3d11shim::DrawJournal();
    ASSERT_EQ(journal.size(), 2u);
    const d3d11shim::DrawRecord& r = journal[0];
    EXPECT_EQ(r.call, "DrawIndexed");
    EXPECT_EQ(r.args[0], 3u);
    EXPECT_EQ(r.args[1], 1u);
    // The arguments are stored unsigned, so the negative base vertex is converted back before it
    // is compared.
    EXPECT_EQ(int(r.args[2]), -1);
    EXPECT_FALSE(r.deferred);
    EXPECT_EQ(r.markers, (std::vector<std::string>{"Frame", "Opaque"}));
    EXPECT_EQ(journal[1].markers, (std::vector<std::string>{"Frame"}));
    EXPECT_EQ(r.shaders[UINT(d3d11shim::Stage::Vertex)], m_vs);
    EXPECT_EQ(r.inputLayout, m_layout);
    EXPECT_EQ(r.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ASSERT_EQ(r.vertexBuffers.size(), 1u);
    EXPECT_EQ(r.vertexBuffers[0].object, m_vb);
    EXPECT_EQ(r.indexBuffer, m_ib);
    EXPECT_EQ(r.renderTargets[0], m_rtv);
    EXPECT_EQ(r.depthStencilState, ds);
    EXPECT_EQ(r.stencilRef, 7u);
    EXPECT_EQ(r.viewports, 1u);
    // Only occupied slots are listed, each with its number: one entry for slot 2, not three
    // entries with two empty.
    ASSERT_EQ(r.resources.size(), 1u);
    EXPECT_EQ(r.resources[0].slot, 2u);
    EXPECT_EQ(r.resources[0].object, srv);
    // Each draw keeps the constants it saw.
    ASSERT_EQ(r.constants.size(), 1u);
    EXPECT_EQ(r.constants[0].stage, d3d11shim::Stage::Pixel);
    EXPECT_EQ(r.constants[0].slot, 13u);
    std::uint32_t seen[2] = {};
    std::memcpy(&seen[0], r.constants[0].bytes.data(), 4);
    ASSERT_EQ(journal[1].constants.size(), 1u);
    std::memcpy(&seen[1], journal[1].constants[0].bytes.data(), 4);
    EXPECT_EQ(seen[0], 0x11111111u);
    EXPECT_EQ(seen[1], 0x22222222u);
    // Only the outputs count writes.
    EXPECT_EQ(d3d11shim::WriteGeneration(m_target), 2u);
    EXPECT_EQ(d3d11shim::WriteGeneration(sampled), 0u);
    EXPECT_EQ(d3d11shim::WriteGeneration(m_vb), 0u);
    EXPECT_EQ(JournalNames("DrawIndexed"), 1);
}

// The journal is a ring of the newest 4,096 draws, each with the constants
// it saw; clearing empties it and it fills again.
TEST_F(D3D11DrawShim, TheJournalKeepsTheNewestDrawsWithTheirConstants) {
    BindValidPipeline();
    ID3D11Buffer* cb = Buffer(16, D3D11_BIND_CONSTANT_BUFFER, nullptr, 0, 0, D3D11_USAGE_DYNAMIC);
    m_context->PSSetConstantBuffers(0, 1, &cb);
    // Gives each draw a value of its own in the first four bytes, which later identifies the draw
    // its record came from.
    auto drawWith = [&](std::uint32_t value) {
        D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(m_context->Map(cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        std::memcpy(m.pData, &value, 4);
        m_context->Unmap(cb, 0);
        m_context->Draw(3, 0);
    };
    auto seen = [](const d3d11shim::DrawRecord& r) {
        // Stands for missing or short constants. The values written here stay below 5000, so it
        // cannot be confused with one of them.
        std::uint32_t v = ~0u;
        if (r.constants.size() == 1 && r.constants[0].bytes.size() >= 4)
            std::memcpy(&v, r.constants[0].bytes.data(), 4);
        return v;
    };
    // 5000 draws overfill the ring by 904. Draws 0 to 903 are dropped, so the oldest record left
    // carries 904 and the newest 4999.
    for (std::uint32_t i = 0; i < 5000; ++i) drawWith(i);
    auto journal = d3d11shim::DrawJournal();
    ASSERT_EQ(journal.size(), 4096u);
    EXPECT_EQ(seen(journal.front()), 5000u - 4096u);
    EXPECT_EQ(seen(journal.back()), 4999u);
    d3d11shim::ClearDrawJournal();
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    // One draw after clearing has to be the only record, which shows that the ring's start and
    // count were both reset.
    drawWith(7);
    journal = d3d11shim::DrawJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(seen(journal[0]), 7u);
}

// The constants' bytes go round an 8 MiB ring of their own: 200 copies of a
// size that does not divide it run past its end, one copy across it.
TEST_F(D3D11DrawShim, ConstantsAcrossTheEndOfTheirRingComeBackWhole) {
    BindValidPipeline();
    // 65,520 bytes, a multiple of 16 as constant buffers require and just under their limit of 64
    // KiB. 128 copies take 8,386,560 bytes and leave 2,048 of the 8 MiB, so a copy packed right
    // behind them has to be split.
    constexpr UINT kSize = 4095 * 16;  // 8 MiB is no multiple of it
    ID3D11Buffer* cb = Buffer(kSize, D3D11_BIND_CONSTANT_BUFFER, nullptr, 0, 0, D3D11_USAGE_DYNAMIC);
    m_context->PSSetConstantBuffers(0, 1, &cb);
    // The factor 31 is odd, so the same offset differs between any two of the 200 draws and a
    // stale copy shows in every byte. The term at / 251 keeps the bytes from repeating every 256,
    // which would hide a shift by that distance.
    auto pattern = [](std::uint32_t draw, UINT at) { return static_cast<unsigned char>(draw * 31u + at * 7u + at / 251u); };
    constexpr std::uint32_t kDraws = 200;
    for (std::uint32_t d = 0; d < kDraws; ++d) {
        D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(m_context->Map(cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        auto* bytes = static_cast<unsigned char*>(m.pData);
        for (UINT i = 0; i < kSize; ++i) bytes[i] = pattern(d, i);
        m_context->Unmap(cb, 0);
        m_context->Draw(3, 0);
    }
    const auto journal = d3d11shim::DrawJournal();
    ASSERT_GE(journal.size(), size_t(kDraws));
    // Each copy still in the ring comes back whole; one gone comes back empty.
    std::uint32_t kept = 0;
    // Goes from the newest draw to the oldest and counts from the end of the journal, so the index
    // stays right even if older records stand in front.
    for (std::uint32_t back = 0; back < kDraws; ++back) {
        const std::uint32_t d = kDraws - 1 - back;
        const d3d11shim::DrawRecord& r = journal[journal.size() - 1 - back];
        ASSERT_EQ(r.constants.size(), 1u) << d;
        const std::vector<unsigned char>& seen = r.constants[0].bytes;
        // An overwritten copy is reported as empty rather than as partly new bytes. The record
        // itself is still there, with its one constants entry.
        if (seen.empty()) continue;
        ++kept;
        ASSERT_EQ(seen.size(), size_t(kSize)) << d;
        // Mismatches are summed so that a bad copy gives one failure instead of up to 65,520.
        UINT wrong = 0;
        for (UINT i = 0; i < kSize; ++i) wrong += seen[i] != pattern(d, i) ? 1u : 0u;
        EXPECT_EQ(wrong, 0u) << d;
    }
    // At most 128 whole copies fit in 8 MiB; the bound leaves room for one fewer. Without it the
    // loop would also pass if every copy came back empty.
    EXPECT_GE(kept, 127u);  // 8 MiB of them
}

TEST_F(D3D11DrawShim, DispatchRunsTheNamedKernelDirectAndIndirect) {
    // Captured by reference in the kernel below, so the registration must not outlive this test
    // body's use of it.
    std::vector<std::array<UINT, 3>> calls;
    d3d11shim::RegisterKernel("Double", [&calls](const d3d11shim::KernelView& v, UINT x, UINT y, UINT z) {
        calls.push_back({x, y, z});
        std::size_t size = 0;
        // Yields the part of the buffer that the view covers, not the whole buffer, along with its
        // size in bytes.
        auto* bytes = d3d11shim::ViewBufferBytes(v.uavs[0], &size);
        // A null result skips the loop, and the size test keeps a trailing piece shorter than a
        // word from being touched.
        for (std::size_t at = 0; bytes && at + 4 <= size; at += 4) {
            std::uint32_t w;
            std::memcpy(&w, bytes + at, 4);
            w *= 2;
            std::memcpy(bytes + at, &w, 4);
        }
    });
    const std::uint32_t words[4] = {1, 2, 3, 4};
    ID3D11Buffer* data = Buffer(16, D3D11_BIND_UNORDERED_ACCESS, words, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 4);
    D3D11_UNORDERED_ACCESS_VIEW_DESC u{};
    u.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    // Starts at element 1 and takes three, so words 1 to 3 are doubled and word 0 must keep its
    // value.
    u.Buffer = {1, 3, 0};
    ID3D11UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(m_device->CreateUnorderedAccessView(data, &u, &uav), S_OK);
    Keep(uav);

    m_context->Dispatch(1, 1, 1);
    EXPECT_TRUE(calls.empty()) << "no compute shader";
    ASSERT_FALSE(Messages().empty());
    EXPECT_NE(Messages().back().find("no compute shader"), std::string::npos);

    m_context->CSSetShader(Cs("Double"), nullptr, 0);
    m_context->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
    m_context->Dispatch(2, 1, 1);
    m_context->Dispatch(0, 5, 1);  // no group runs
    // The group counts 3, 1, 2 sit at byte 4, between two marker words. A dispatch that ignored
    // the offset would start with 0xAAAA and show up in the recorded calls.
    const std::uint32_t args[5] = {0xAAAA, 3, 1, 2, 0xBBBB};
    ID3D11Buffer* indirect = Buffer(20, D3D11_BIND_UNORDERED_ACCESS, args, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS);
    m_context->DispatchIndirect(indirect, 4);
    m_context->DispatchIndirect(indirect, 2);   // unaligned
    // Three counts take 12 bytes, so offset 12 would need 24 of the buffer's 20.
    m_context->DispatchIndirect(indirect, 12);  // runs past the end
    m_context->DispatchIndirect(data, 0);       // not an arguments buffer

    // Of the six dispatches since the shader was bound, the first direct one and the first
    // indirect one run the kernel.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::array<UINT, 3>{2, 1, 1}));
    EXPECT_EQ(calls[1], (std::array<UINT, 3>{3, 1, 2}));
    const auto* out = static_cast<const std::uint32_t*>(d3d11shim::BufferBytes(data));
    EXPECT_EQ(out[0], 1u) << "outside the view";
    // Doubled by both runs: 2 becomes 4 and then 8, and the last word goes from 4 to 16.
    EXPECT_EQ(out[1], 8u);
    EXPECT_EQ(out[3], 16u);
    const auto journal = d3d11shim::DrawJournal();
    // The empty dispatch and the refused ones leave no record, so the indirect call is the second
    // entry.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].call, "DispatchIndirect");
    // The record holds the group count read from the buffer, not the byte offset that was passed.
    EXPECT_EQ(journal[1].args[0], 3u);
    ASSERT_EQ(journal[1].unorderedAccess.size(), 1u);
    EXPECT_EQ(journal[1].unorderedAccess[0].object, uav);
    EXPECT_EQ(d3d11shim::WriteGeneration(data), 2u);
    // The shader stays bound and only the registration goes, so this shows that the function is
    // looked up by the dispatch and not held by the shader.
    d3d11shim::RegisterKernel("Double", nullptr);
    m_context->Dispatch(1, 1, 1);
    EXPECT_EQ(calls.size(), 2u) << "a forgotten kernel runs nothing";
}

TEST_F(D3D11DrawShim, UavClearsEncodeIntoTheViewFormat) {
    struct Case {
        DXGI_FORMAT format;
        UINT values[4];
        std::vector<unsigned char> texel;
    };
    // Integer clears keep the low bits of each value and scale nothing, even for UNORM: 0x144 is
    // stored as 0x44. Channels follow the format, so B8G8R8A8 swaps the first and third bytes. For
    // R10G10B10A2, 0x3FF, 0, 0x3FF and 1 pack into 0x7FF003FF, which lies in memory as FF 03 F0
    // 7F.
    const std::vector<Case> cases = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, {0x44, 0x33, 0x22, 0x11}, {0x44, 0x33, 0x22, 0x11}},
        {DXGI_FORMAT_R8G8B8A8_UINT, {0x144, 0x33, 0x22, 0x11}, {0x44, 0x33, 0x22, 0x11}},
        {DXGI_FORMAT_B8G8R8A8_UNORM, {0x44, 0x33, 0x22, 0x11}, {0x22, 0x33, 0x44, 0x11}},
        {DXGI_FORMAT_R16G16_UINT, {0x1234, 0xABCD, 9, 9}, {0x34, 0x12, 0xCD, 0xAB}},
        {DXGI_FORMAT_R32_UINT, {0xDEADBEEF, 1, 2, 3}, {0xEF, 0xBE, 0xAD, 0xDE}},
        {DXGI_FORMAT_R10G10B10A2_UINT, {0x3FF, 0, 0x3FF, 1}, {0xFF, 0x03, 0xF0, 0x7F}},
        {DXGI_FORMAT_R8_UINT, {0x1FF, 0, 0, 0}, {0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ID3D11Texture2D* t = Texture(4, c.format, D3D11_BIND_UNORDERED_ACCESS);
        ID3D11UnorderedAccessView* uav = nullptr;
        ASSERT_EQ(m_device->CreateUnorderedAccessView(t, nullptr, &uav), S_OK);
        Keep(uav);
        m_context->ClearUnorderedAccessViewUint(uav, c.values);
        // The expected vector's length also sets how many bytes are compared: one for R8_UINT,
        // four for the others.
        EXPECT_EQ(Texel(t, 0, UINT(c.texel.size())), c.texel);
        EXPECT_EQ(d3d11shim::WriteGeneration(t), 1u);
    }
    // Float clears convert as a render-target clear does.
    ID3D11Texture2D* t = Texture(4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_UNORDERED_ACCESS);
    ID3D11UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(m_device->CreateUnorderedAccessView(t, nullptr, &uav), S_OK);
    Keep(uav);
    // 0.5 * 255 is 127.5, which is rounded up to 0x80; cutting it off would give 0x7F.
    const float colour[4] = {1, 0, 0.5f, 1};
    m_context->ClearUnorderedAccessViewFloat(uav, colour);
    EXPECT_EQ(Texel(t, 0, 4), (std::vector<unsigned char>{0xFF, 0x00, 0x80, 0xFF}));

    // A raw buffer view takes the first value in every word of its range.
    ID3D11Buffer* raw = Buffer(16, D3D11_BIND_UNORDERED_ACCESS, nullptr, D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS);
    D3D11_UNORDERED_ACCESS_VIEW_DESC u{};
    u.Format = DXGI_FORMAT_R32_TYPELESS;
    u.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    // Two words from word 1 on, so the words at either end show whether the clear stays inside the
    // view.
    u.Buffer = {1, 2, D3D11_BUFFER_UAV_FLAG_RAW};
    ID3D11UnorderedAccessView* rawView = nullptr;
    ASSERT_EQ(m_device->CreateUnorderedAccessView(raw, &u, &rawView), S_OK);
    Keep(rawView);
    const UINT words[4] = {0x11223344, 5, 6, 7};
    m_context->ClearUnorderedAccessViewUint(rawView, words);
    // Points at the buffer's own bytes, so the same pointer is read again after the refused clear
    // below.
    const auto* w = static_cast<const std::uint32_t*>(d3d11shim::BufferBytes(raw));
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(w[1], 0x11223344u);
    EXPECT_EQ(w[2], 0x11223344u);
    EXPECT_EQ(w[3], 0u);
    const std::size_t before = Messages().size();
    m_context->ClearUnorderedAccessViewFloat(rawView, colour);
    EXPECT_EQ(Messages().size(), before + 1) << "raw views take no float clear";
    EXPECT_EQ(w[1], 0x11223344u);
}

TEST_F(D3D11DrawShim, DepthOnlyClearKeepsTheStencil) {
    ID3D11Texture2D* t = Texture(4, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilView(t, nullptr, &dsv), S_OK);
    Keep(dsv);
    // In this format the depth fills the low 24 bits and the stencil the top byte, so the stencil
    // is the fourth byte in memory.
    m_context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.0f, 0x5A);
    // Passes stencil 0 without the stencil flag. The value must be ignored, leaving 0x5A beside a
    // full depth of 0xFFFFFF.
    m_context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 1.0f, 0);
    EXPECT_EQ(Texel(t, 0, 4), (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0x5A}));
    // The reverse case: depth 0 is passed without its flag, so the three depth bytes stay at 0xFF.
    m_context->ClearDepthStencilView(dsv, D3D11_CLEAR_STENCIL, 0.0f, 0x07);
    EXPECT_EQ(Texel(t, 0, 4), (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0x07}));
    EXPECT_EQ(d3d11shim::WriteGeneration(t), 3u);
}

TEST_F(D3D11DrawShim, GenerateMipsAveragesTwoByTwoBlocks) {
    // 4x4 of one channel value per texel (all four channels alike).
    const unsigned char values[16] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 61};
    std::vector<unsigned char> pixels;
    for (unsigned char v : values) pixels.insert(pixels.end(), {v, v, v, 255});
    // GenerateMips works only on a texture that can be both rendered to and sampled, apart from
    // the misc flag.
    const UINT binds = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    ID3D11Texture2D* t =
        Texture(4, DXGI_FORMAT_R8G8B8A8_UNORM, binds, 3, D3D11_RESOURCE_MISC_GENERATE_MIPS, 1, nullptr);
    // Mip 0 gets real bytes through a copy from a texture made with them.
    ID3D11Texture2D* source =
        Texture(4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, 1, 0, 1, pixels.data());
    m_context->CopySubresourceRegion(t, 0, 0, 0, 0, source, 0, nullptr);
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(t, nullptr, &srv), S_OK);
    Keep(srv);
    m_context->GenerateMips(srv);

    std::vector<unsigned char> mip1, mip2;
    d3d11shim::RegionKind kind{};
    ASSERT_TRUE(d3d11shim::ReadSubresource(t, 1, 0, &mip1, &kind));
    ASSERT_TRUE(d3d11shim::ReadSubresource(t, 2, 0, &mip2, &kind));
    // Mip 1 is 2x2 at four bytes per texel. The indices below step by 4 to reach the same channel
    // of the next texel.
    ASSERT_EQ(mip1.size(), 16u);
    // (0+4+16+20)/4 = 10, (8+12+24+28)/4 = 18, (32+36+48+52)/4 = 42, (40+44+56+61)/4 = 50.25
    EXPECT_EQ(mip1[0], 10);
    EXPECT_EQ(mip1[4], 18);
    EXPECT_EQ(mip1[8], 42);
    EXPECT_EQ(mip1[12], 50);
    EXPECT_EQ(mip1[3], 255);
    // Mip 2 from mip 1 as stored: (10+18+42+50)/4 = 30.
    EXPECT_EQ(mip2[0], 30);
    // The copy into mip 0 and the filtering of two levels together count as one write.
    EXPECT_EQ(d3d11shim::WriteGeneration(t), 1u);

    // Without the flag: a message and nothing changes.
    ID3D11Texture2D* plain = Texture(4, DXGI_FORMAT_R8G8B8A8_UNORM, binds, 3, 0, 1, nullptr);
    m_context->CopySubresourceRegion(plain, 0, 0, 0, 0, source, 0, nullptr);
    ID3D11ShaderResourceView* plainView = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(plain, nullptr, &plainView), S_OK);
    Keep(plainView);
    const std::size_t before = Messages().size();
    m_context->GenerateMips(plainView);
    ASSERT_EQ(Messages().size(), before + 1);
    EXPECT_NE(Messages().back().find("GENERATE_MIPS"), std::string::npos);
    ASSERT_TRUE(d3d11shim::ReadSubresource(plain, 1, 0, &mip1, &kind));
    // The copy filled mip 0 alone, so an undefined mip 1 proves that the refused call wrote
    // nothing there.
    EXPECT_EQ(kind, d3d11shim::RegionKind::Undefined);
}

// A cleared level filters without walking its texels: every level below
// holds what the filter writes for real bytes of the same colour.
TEST_F(D3D11DrawShim, MipsOfAClearedLevelAreThoseOfItsBytes) {
    const UINT binds = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    // The colours include channels that fall between two 8-bit steps, a colour stored as sRGB, a
    // negative half float and 1e-5, which is below the smallest normal half. Each format takes
    // four bytes per texel, as Texture's row pitch expects.
    const struct Case {
        DXGI_FORMAT format;
        float colour[4];
    } cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, {0.3f, 0.7f, 0.01f, 1.0f}},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {0.3f, 0.7f, 0.01f, 0.5f}},
        {DXGI_FORMAT_R16G16_FLOAT, {-2.5f, 1e-5f, 0, 0}},
        {DXGI_FORMAT_R32_FLOAT, {0.1f, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        // A size of 5 is odd, so the levels are 5, 2 and 1 wide and the halving does not come out
        // even.
        ID3D11Texture2D* cleared = Texture(5, c.format, binds, 3, D3D11_RESOURCE_MISC_GENERATE_MIPS);
        ID3D11Texture2D* written = Texture(5, c.format, binds, 3, D3D11_RESOURCE_MISC_GENERATE_MIPS);
        m_context->ClearRenderTargetView(Rtv(cleared), c.colour);
        // Taken from the cleared texture itself, so the written one starts from identical encoded
        // bytes and rounding of the colour cannot cause a difference.
        std::vector<unsigned char> level0;
        ASSERT_TRUE(d3d11shim::ReadSubresource(cleared, 0, 0, &level0, nullptr));
        ASSERT_FALSE(level0.empty());
        // Real bytes of the same colour, through a copy from a texture made with them.
        ID3D11Texture2D* source = Texture(5, c.format, D3D11_BIND_SHADER_RESOURCE, 1, 0, 1, level0.data());
        m_context->CopySubresourceRegion(written, 0, 0, 0, 0, source, 0, nullptr);
        for (ID3D11Texture2D* t : {cleared, written}) {
            ID3D11ShaderResourceView* srv = nullptr;
            ASSERT_EQ(m_device->CreateShaderResourceView(t, nullptr, &srv), S_OK);
            Keep(srv);
            m_context->GenerateMips(srv);
        }
        for (UINT mip = 1; mip < 3; ++mip) {
            std::vector<unsigned char> a, b;
            d3d11shim::RegionKind kind{};
            ASSERT_TRUE(d3d11shim::ReadSubresource(cleared, mip, 0, &a, &kind));
            // The level is still marked as cleared, which shows that the short way was taken.
            // Comparing bytes alone would also pass if the texels had been filtered one by one.
            EXPECT_EQ(kind, d3d11shim::RegionKind::Cleared) << "mip " << mip;
            ASSERT_TRUE(d3d11shim::ReadSubresource(written, mip, 0, &b, nullptr));
            EXPECT_EQ(a, b) << "mip " << mip;
        }
    }
}

// A probe's target is cleared and filtered every frame: the mips keep the
// bytes they had, filled afresh from each clear.
TEST_F(D3D11DrawShim, ATargetClearedAndFilteredEveryFrameAllocatesOnce) {
    const UINT binds = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    ID3D11Texture2D* t =
        Texture(8, DXGI_FORMAT_R8G8B8A8_UNORM, binds, 3, D3D11_RESOURCE_MISC_GENERATE_MIPS, 1, nullptr);
    ID3D11RenderTargetView* rtv = Rtv(t);
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(t, nullptr, &srv), S_OK);
    Keep(srv);
    // Only the clear and the filtering are in here. The views are created once outside, as
    // creating them would add allocations to the count.
    auto frame = [&](float grey) {
        const float colour[4] = {grey, grey, grey, 1.0f};
        m_context->ClearRenderTargetView(rtv, colour);
        m_context->GenerateMips(srv);
    };
    // The first frame may allocate the storage for the levels, so it runs before counting starts.
    frame(0.25f);
    tavik::test::HeapBlockCount count;
    for (const float grey : {0.5f, 1.0f}) frame(grey);
    // Stopped before the reads below, whose vectors allocate on their own.
    EXPECT_EQ(count.Stop(), 0) << "first block: " << count.Size(0) << " bytes";
    for (UINT mip = 0; mip < 3; ++mip) {
        SCOPED_TRACE(mip);
        std::vector<unsigned char> texels;
        ASSERT_TRUE(d3d11shim::ReadSubresource(t, mip, 0, &texels, nullptr));
        ASSERT_FALSE(texels.empty());
        // White gives 255, while bytes left from the frames at 0.25 or 0.5 would be far lower. The
        // last texel is checked too, so a level filled only in part is noticed.
        EXPECT_EQ(texels[0], 255) << "the last clear's colour, not an earlier one";
        EXPECT_EQ(texels[texels.size() - 4], 255);
    }
}

TEST_F(D3D11DrawShim, TargetsOfAnotherSizeOrSampleCountAreRefused) {
    ID3D11RenderTargetView* big = Rtv(Texture(8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET));
    ID3D11RenderTargetView* small = Rtv(Texture(4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET));
    // As large as the depth buffer but with four samples, so only the sample count can cause the
    // refusal.
    ID3D11RenderTargetView* multi = Rtv(Texture(8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET, 1, 0, 4));
    ID3D11DepthStencilView* depth = nullptr;
    ASSERT_EQ(
        m_device->CreateDepthStencilView(Texture(8, DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL), nullptr, &depth),
        S_OK);
    Keep(depth);
    struct Case {
        const char* what;
        std::vector<ID3D11RenderTargetView*> targets;
        ID3D11DepthStencilView* depth;
        bool bound;
    };
    const std::vector<Case> cases = {
        {"same size", {big, big}, depth, true},
        {"sizes differ", {big, small}, nullptr, false},
        {"depth of another size", {small}, depth, false},
        {"sample counts differ", {multi}, depth, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with nothing bound, so a null result below means the call was refused and cannot
        // be hidden by a target from the previous case.
        m_context->ClearState();
        const std::size_t before = Messages().size();
        m_context->OMSetRenderTargets(UINT(c.targets.size()), c.targets.data(), c.depth);
        ID3D11RenderTargetView* got = nullptr;
        // Returns a new reference, which is why it is released below and not passed to Keep.
        m_context->OMGetRenderTargets(1, &got, nullptr);
        EXPECT_EQ(got != nullptr, c.bound);
        if (got) got->Release();
        EXPECT_EQ(Messages().size(), before + (c.bound ? 0 : 1));
    }
}

TEST_F(D3D11DrawShim, AReadOnlyDepthViewMayBeSampledWhileBound) {
    // Typeless, because the same bits are viewed as depth and stencil by one view and as a
    // readable texture by another.
    ID3D11Texture2D* t = Texture(8, DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    D3D11_DEPTH_STENCIL_VIEW_DESC d{};
    d.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    d.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    ID3D11DepthStencilView* writable = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilView(t, &d, &writable), S_OK);
    Keep(writable);
    // Only depth is made read-only. That is enough here, since the shader view reads the 24 depth
    // bits and not the stencil.
    d.Flags = D3D11_DSV_READ_ONLY_DEPTH;
    ID3D11DepthStencilView* readOnly = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilView(t, &d, &readOnly), S_OK);
    Keep(readOnly);
    D3D11_SHADER_RESOURCE_VIEW_DESC s{};
    s.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    s.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    s.Texture2D = {0, 1};
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(t, &s, &srv), S_OK);
    Keep(srv);
    for (ID3D11DepthStencilView* depth : {readOnly, writable}) {
        m_context->ClearState();
        // Bound before the depth view, so it is the later output binding that decides whether the
        // shader view is thrown out.
        m_context->PSSetShaderResources(0, 1, &srv);
        m_context->OMSetRenderTargets(0, nullptr, depth);
        ID3D11ShaderResourceView* got = nullptr;
        m_context->PSGetShaderResources(0, 1, &got);
        // The writable view evicts the shader view, because a resource cannot be read and written
        // at once; the read-only one leaves it bound.
        EXPECT_EQ(got != nullptr, depth == readOnly);
        if (got) got->Release();
    }
}

TEST_F(D3D11DrawShim, ADeferredDrawHappensWhenItsListExecutes) {
    ID3D11DeviceContext* deferred = nullptr;
    ASSERT_EQ(m_device->CreateDeferredContext(0, &deferred), S_OK);
    Keep(deferred);
    // BindValidPipeline goes through m_context, so swapping records its bindings on the deferred
    // context. Keep already holds the deferred pointer, so swapping the variables does not change
    // what is released, provided they are swapped back before TearDown.
    std::swap(m_context, deferred);
    BindValidPipeline();
    D3DPERF_BeginEvent(0, Wide("Shadows").c_str());
    m_context->Draw(3, 0);
    // Nine vertices need 144 bytes of the 64 bound.
    m_context->Draw(9, 0);  // refused when it runs
    // The marker is closed before the list is executed, yet the record below carries it, so
    // markers belong to the time of recording.
    D3DPERF_EndEvent();
    std::swap(m_context, deferred);
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    EXPECT_EQ(d3d11shim::WriteGeneration(m_target), 0u);
    // Read after recording and before execution, so the one extra message expected at the end
    // comes from running the list.
    const std::size_t before = Messages().size();

    ID3D11CommandList* list = nullptr;
    ASSERT_EQ(deferred->FinishCommandList(0, &list), S_OK);
    m_context->ExecuteCommandList(list, 0);
    // The list is not passed to Keep and is released by hand; what it did is already in the
    // journal.
    list->Release();
    const auto journal = d3d11shim::DrawJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_TRUE(journal[0].deferred);
    EXPECT_EQ(journal[0].markers, (std::vector<std::string>{"Shadows"}));
    EXPECT_EQ(journal[0].renderTargets[0], m_rtv);
    EXPECT_EQ(d3d11shim::WriteGeneration(m_target), 1u);
    // The refused draw reports once and does not stop the valid one in the same list from being
    // journaled.
    EXPECT_EQ(Messages().size(), before + 1);
}

}  // namespace
