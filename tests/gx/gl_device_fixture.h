#pragma once
// A stand-in device on the GL back end (or the one a suite names) with its
// immediate context, and the objects a test keeps released in reverse
// order before the device goes, and the buffers most draws need; and the
// same for the sample programs.
#include <string>
#include <utility>
#include <vector>

#include "contentpack/hlsl_compiler.h"
#include "d3d11/d3d11.h"
#include "d3d11/d3d11_bytecode.h"
#include "shim_device_fixture.h"

namespace tavik::test {

class GlDeviceTest : public ShimDeviceTest {
protected:
    void SetUp() override {
#ifdef __SANITIZE_THREAD__
        // The GL driver is not instrumented and locks with bare futexes:
        // the thread pass would see its hand-offs as races.
        GTEST_SKIP() << "the GL back end does not run under ThreadSanitizer";
#endif
        d3d11shim::SetBackEnd(m_backEnd);
        ShimDeviceTest::SetUp();
        d3d11shim::SetBackEnd(d3d11shim::BackEnd::JournalOnly);
        ASSERT_TRUE(m_device);
        ASSERT_EQ(d3d11shim::DeviceBackEnd(m_device), m_backEnd);
        m_device->GetImmediateContext(&m_context);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        if (m_context) m_context->ClearState();
        for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) (*it)->Release();
        if (m_context) m_context->Release();
        ShimDeviceTest::TearDown();
    }
    template <class T>
    T* Keep(T* o) {
        if (o) m_objects.push_back(o);
        return o;
    }
    // Both faces drawn: the sample programs' quads and screen triangles
    // face either way.
    void CullNothing() {
        D3D11_RASTERIZER_DESC rd{};
        rd.FillMode = D3D11_FILL_SOLID;
        rd.CullMode = D3D11_CULL_NONE;
        rd.DepthClipEnable = 1;
        ID3D11RasterizerState* raster = nullptr;
        ASSERT_EQ(m_device->CreateRasterizerState(&rd, &raster), S_OK);
        m_context->RSSetState(Keep(raster));
    }
    // A square texture of one level, or an array of slices.
    ID3D11Texture2D* SquareTexture(UINT size, DXGI_FORMAT format, UINT bind,
                                   const D3D11_SUBRESOURCE_DATA* init = nullptr, UINT slices = 1) {
        D3D11_TEXTURE2D_DESC d{};
        d.Width = d.Height = size;
        d.MipLevels = 1;
        d.ArraySize = slices;
        d.Format = format;
        d.SampleDesc = {1, 0};
        d.BindFlags = bind;
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, init, &t), S_OK);
        return Keep(t);
    }
    ID3D11Buffer* ConstantBuffer(const void* data, UINT size) {
        const D3D11_BUFFER_DESC d = {size, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
        ID3D11Buffer* b = nullptr;
        EXPECT_EQ(m_device->CreateBuffer(&d, &init, &b), S_OK);
        return Keep(b);
    }
    // The vertices bound as one strip.
    template <class Vertex>
    void Vertices(const std::vector<Vertex>& v, ID3D11DeviceContext* on = nullptr) {
        ID3D11DeviceContext* c = on ? on : m_context;
        const D3D11_BUFFER_DESC d = {
            UINT(v.size() * sizeof(Vertex)), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA init = {v.data(), 0, 0};
        ID3D11Buffer* b = nullptr;
        ASSERT_EQ(m_device->CreateBuffer(&d, &init, &b), S_OK);
        const UINT stride = sizeof(Vertex), offset = 0;
        c->IASetVertexBuffers(0, 1, &b, &stride, &offset);
        c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        Keep(b);
    }

    d3d11shim::BackEnd m_backEnd = d3d11shim::BackEnd::GL;
    ID3D11DeviceContext* m_context = nullptr;
    std::vector<IUnknown*> m_objects;
};

// The sample programs (data/shaders) compiled as the content tool does,
// drawn with both faces of every triangle.
class GlSampleProgramTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        CullNothing();
    }

    std::vector<unsigned char> SampleCode(const char* file, const char* entry, d3d11shim::ShaderType type,
                                          std::vector<d3d11shim::SignatureElement> inputs = {},
                                          std::vector<std::string> defines = {}) {
        d3d11shim::Bytecode b;
        b.type = type;
        b.inputs = std::move(inputs);
        std::string error;
        EXPECT_TRUE(tavik::content::CompileHlsl(
            {std::string(TAVIK_SAMPLE_SOURCE "/shaders/") + file, entry, type, std::move(defines)}, b.spirv, error))
            << error;
        return d3d11shim::WriteBytecode(b);
    }
};

}  // namespace tavik::test
