// The Direct3D stand-in's GL back end: draws write the pixels the kit's
// rules say, into the same bytes the journal-only back end keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "contentpack/hlsl_compiler.h"
#include "d3d11/d3d11.h"
#include "d3d11/d3d11_bytecode.h"
#include "gl_device_fixture.h"
#include "support/harness.h"
#include "support/heap_block_count.h"

namespace {

using d3d11shim::BackEnd;
using d3d11shim::ComponentType;
using d3d11shim::ShaderType;
using Rgba = std::array<unsigned char, 4>;

constexpr UINT kSize = 16;

struct ColourVertex {
    float x, y, z;
    float r, g, b, a;
};
struct TextureVertex {
    float x, y, u, v;
};

// A quad over NDC [x0, x1] x [y0, y1], as a clockwise (front-facing) strip.
std::vector<ColourVertex> Quad(float x0, float y0, float x1, float y1, float z, Rgba c) {
    const float r = c[0] / 255.f, g = c[1] / 255.f, b = c[2] / 255.f, a = c[3] / 255.f;
    return {{x0, y1, z, r, g, b, a}, {x1, y1, z, r, g, b, a}, {x0, y0, z, r, g, b, a}, {x1, y0, z, r, g, b, a}};
}

class D3D11GlBackEnd : public tavik::test::GlDeviceTest {
protected:
    std::vector<unsigned char> Code(const char* entry, ShaderType type,
                                    std::vector<d3d11shim::SignatureElement> inputs = {},
                                    const char* file = TAVIK_GX_TEST_SOURCE "/shaders/gl_backend_test.hlsl") {
        d3d11shim::Bytecode b;
        b.type = type;
        b.inputs = std::move(inputs);
        std::string error;
        EXPECT_TRUE(tavik::content::CompileHlsl({file, entry, type, {}}, b.spirv, error)) << error;
        return d3d11shim::WriteBytecode(b);
    }
    // The colour or texture programs with their layout, bound.
    void UseColour(const char* pixel = "PSColour") {
        const auto vs = Code("VSColour", ShaderType::Vertex,
                             {{"POSITION", 0, ComponentType::Float, 3}, {"COLOR", 0, ComponentType::Float, 4}});
        const D3D11_INPUT_ELEMENT_DESC e[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        Bind(vs, Code(pixel, ShaderType::Pixel), e, 2);
    }
    void UseTexture(const char* pixel = "PSTexture") {
        const auto vs = Code("VSTexture", ShaderType::Vertex,
                             {{"POSITION", 0, ComponentType::Float, 2}, {"TEXCOORD", 0, ComponentType::Float, 2}});
        const D3D11_INPUT_ELEMENT_DESC e[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        Bind(vs, Code(pixel, ShaderType::Pixel), e, 2);
    }
    void Bind(const std::vector<unsigned char>& vs, const std::vector<unsigned char>& ps,
              const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, ID3D11DeviceContext* on = nullptr) {
        ID3D11DeviceContext* c = on ? on : m_context;
        ID3D11VertexShader* v = nullptr;
        ID3D11PixelShader* p = nullptr;
        ID3D11InputLayout* l = nullptr;
        ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &v), S_OK);
        ASSERT_EQ(m_device->CreatePixelShader(ps.data(), ps.size(), nullptr, &p), S_OK);
        ASSERT_EQ(m_device->CreateInputLayout(elements, count, vs.data(), vs.size(), &l), S_OK);
        c->VSSetShader(Keep(v), nullptr, 0);
        c->PSSetShader(Keep(p), nullptr, 0);
        c->IASetInputLayout(Keep(l));
    }

    ID3D11Texture2D* Texture(DXGI_FORMAT format, UINT bind, UINT size = kSize, UINT mips = 1,
                             const D3D11_SUBRESOURCE_DATA* data = nullptr) {
        D3D11_TEXTURE2D_DESC d{};
        d.Width = d.Height = size;
        d.MipLevels = mips;
        d.ArraySize = 1;
        d.Format = format;
        d.SampleDesc = {1, 0};
        d.BindFlags = bind;
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, data, &t), S_OK);
        return Keep(t);
    }
    // Four samples a texel: what llvmpipe takes at most.
    static constexpr UINT kSamples = 4;
    ID3D11Texture2D* Multisampled(DXGI_FORMAT format, UINT bind, UINT samples = kSamples) {
        D3D11_TEXTURE2D_DESC d{};
        d.Width = d.Height = kSize;
        d.MipLevels = d.ArraySize = 1;
        d.Format = format;
        d.SampleDesc = {samples, 0};
        d.BindFlags = bind;
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, &t), S_OK);
        return Keep(t);
    }
    ID3D11SamplerState* PointSampler() {
        D3D11_SAMPLER_DESC sd{};
        sd.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sd.MaxLOD = D3D11_FLOAT32_MAX;
        ID3D11SamplerState* sampler = nullptr;
        EXPECT_EQ(m_device->CreateSamplerState(&sd, &sampler), S_OK);
        return Keep(sampler);
    }
    // A 2x2 picture's view, texels row by row.
    ID3D11ShaderResourceView* Picture(const Rgba (&texels)[4]) {
        const D3D11_SUBRESOURCE_DATA init = {texels, 8, 0};
        ID3D11Texture2D* t = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, 2, 1, &init);
        ID3D11ShaderResourceView* srv = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(t, nullptr, &srv), S_OK);
        return Keep(srv);
    }
    // A target of kSize square, cleared to clear, bound with a full viewport.
    ID3D11Texture2D* Target(Rgba clear = {0, 0, 0, 255}, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM,
                            DXGI_FORMAT view = DXGI_FORMAT_UNKNOWN, ID3D11DepthStencilView* depth = nullptr,
                            ID3D11DeviceContext* on = nullptr) {
        ID3D11DeviceContext* c = on ? on : m_context;
        ID3D11Texture2D* t = Texture(format, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        D3D11_RENDER_TARGET_VIEW_DESC d{};
        d.Format = view;
        d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        ID3D11RenderTargetView* rtv = nullptr;
        EXPECT_EQ(m_device->CreateRenderTargetView(t, view == DXGI_FORMAT_UNKNOWN ? nullptr : &d, &rtv), S_OK);
        Keep(rtv);
        const float colour[4] = {clear[0] / 255.f, clear[1] / 255.f, clear[2] / 255.f, clear[3] / 255.f};
        c->ClearRenderTargetView(rtv, colour);
        c->OMSetRenderTargets(1, &rtv, depth);
        FullViewport(c);
        return t;
    }
    // The viewport over a whole kSize target.
    void FullViewport(ID3D11DeviceContext* on = nullptr) {
        const D3D11_VIEWPORT vp = {0, 0, float(kSize), float(kSize), 0, 1};
        (on ? on : m_context)->RSSetViewports(1, &vp);
    }
    // A textured quad over the whole target, uv (0, 0) at the top-left.
    void DrawScreenQuad(ID3D11DeviceContext* on = nullptr) {
        Vertices(std::vector<TextureVertex>{{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}}, on);
        (on ? on : m_context)->Draw(4, 0);
    }
    void DrawQuad(float x0, float y0, float x1, float y1, float z, Rgba c) {
        Vertices(Quad(x0, y0, x1, y1, z, c));
        m_context->Draw(4, 0);
    }
    static Rgba Pixel(ID3D11Texture2D* t, UINT x, UINT y, UINT subresource = 0) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(d3d11shim::ReadSubresource(t, subresource, 0, &bytes, nullptr));
        const std::size_t at = (std::size_t(y) * kSize + x) * 4;
        if (at + 4 > bytes.size()) return {};
        return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
    }
    // A written view of a buffer's first elements.
    ID3D11UnorderedAccessView* BufferUav(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT elements) {
        D3D11_UNORDERED_ACCESS_VIEW_DESC vd{};
        vd.Format = format;
        vd.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        vd.Buffer = {0, elements, 0};
        ID3D11UnorderedAccessView* uav = nullptr;
        EXPECT_EQ(m_device->CreateUnorderedAccessView(buffer, &vd, &uav), S_OK);
        return Keep(uav);
    }
    // Pixels of the target equal to c.
    static UINT Count(ID3D11Texture2D* t, Rgba c) {
        UINT n = 0;
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x) n += Pixel(t, x, y) == c;
        return n;
    }
};

void ExpectNear(Rgba got, Rgba want, int tolerance, const char* what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

constexpr Rgba kBlack = {0, 0, 0, 255}, kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255};

// A triangle over the lower-left half: its pixels take its colour, the rest
// keep the clear; turned round, the default rasteriser culls it.
TEST_F(D3D11GlBackEnd, TriangleWritesItsPixelsAndCullsItsBack) {
    struct Case {
        const char* name;
        bool clockwise;
    };
    for (const Case& c : {Case{"clockwise", true}, Case{"counter-clockwise", false}}) {
        SCOPED_TRACE(c.name);
        UseColour();
        ID3D11Texture2D* target = Target();
        const ColourVertex topLeft = {-1, 1, 0.5f, 1, 0, 0, 1}, bottomRight = {1, -1, 0.5f, 1, 0, 0, 1},
                           bottomLeft = {-1, -1, 0.5f, 1, 0, 0, 1};
        Vertices(c.clockwise ? std::vector{topLeft, bottomRight, bottomLeft}
                             : std::vector{topLeft, bottomLeft, bottomRight});
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->Draw(3, 0);
        EXPECT_EQ(Pixel(target, 1, kSize - 2), c.clockwise ? kRed : kBlack) << "inside, bottom left";
        EXPECT_EQ(Pixel(target, kSize - 2, 1), kBlack) << "outside, top right";
        if (c.clockwise) {
            EXPECT_GT(Count(target, kRed), kSize * kSize / 2 - kSize);
            EXPECT_LT(Count(target, kRed), kSize * kSize / 2 + kSize);
        } else {
            EXPECT_EQ(Count(target, kBlack), kSize * kSize);
        }
    }
}

// Programs are made once per set of shaders, keyed by the shaders
// themselves: a pixel shader released and another made in its place (at
// the same address, as often as not) draws its own code.
TEST_F(D3D11GlBackEnd, AShaderMadeInAGoneOnesPlaceDrawsItsOwnCode) {
    UseColour();
    ID3D11Texture2D* target = Target();
    struct Round {
        const char* pixel;
        Rgba drawn;
    };
    // The tint reads zeros with no constant buffer bound.
    for (const Round& r : {Round{"PSTint", {0, 0, 0, 0}}, Round{"PSColour", kRed}, Round{"PSTint", {0, 0, 0, 0}}}) {
        SCOPED_TRACE(r.pixel);
        const auto code = Code(r.pixel, ShaderType::Pixel);
        ID3D11PixelShader* p = nullptr;
        ASSERT_EQ(m_device->CreatePixelShader(code.data(), code.size(), nullptr, &p), S_OK);
        m_context->PSSetShader(p, nullptr, 0);
        DrawQuad(-1, -1, 1, 1, 0.5f, kRed);
        EXPECT_EQ(Pixel(target, 1, 1), r.drawn);
        m_context->PSSetShader(nullptr, nullptr, 0);
        p->Release();
    }
}

// A program without code draws or dispatches nothing and says so once,
// naming what its maker named it (or its number); a dispatch's program
// without a CPU kernel either.
TEST_F(D3D11GlBackEnd, ProgramsWithoutCodeSaySoOnceNamingThemselves) {
    auto empty = [](ShaderType type) {
        d3d11shim::Bytecode b;
        b.type = type;
        return d3d11shim::WriteBytecode(b);
    };
    tavik::test::LogCapture log;
    UseColour();
    ID3D11Texture2D* target = Target();
    const auto pixel = empty(ShaderType::Pixel);
    ID3D11PixelShader* p = nullptr;
    ASSERT_EQ(m_device->CreatePixelShader(pixel.data(), pixel.size(), nullptr, &p), S_OK);
    Keep(p);
    EXPECT_TRUE(d3d11shim::NameShader(p, "pack/technique/pass pixel"));
    EXPECT_TRUE(d3d11shim::NameShader(p, "another name"));  // the first stays
    m_context->PSSetShader(p, nullptr, 0);
    DrawQuad(-1, -1, 1, 1, 0.5f, kRed);
    DrawQuad(-1, -1, 1, 1, 0.5f, kRed);
    EXPECT_EQ(Count(target, kBlack), kSize * kSize) << "nothing drawn";
    EXPECT_EQ(log.Count("The pixel program \"pack/technique/pass pixel\" has no SPIR-V"), 1);

    const auto compute = empty(ShaderType::Compute);
    ID3D11ComputeShader* cs = nullptr;
    ASSERT_EQ(m_device->CreateComputeShader(compute.data(), compute.size(), nullptr, &cs), S_OK);
    Keep(cs);
    EXPECT_FALSE(d3d11shim::NameShader(target, "not a shader"));
    m_context->CSSetShader(cs, nullptr, 0);
    m_context->Dispatch(1, 1, 1);
    m_context->Dispatch(1, 1, 1);
    m_context->Flush();  // the batched dispatches run, and say so, here
    EXPECT_EQ(log.Count("The compute program number "), 1);
    EXPECT_EQ(log.Count("has no SPIR-V and no CPU kernel: its dispatches run nothing"), 1);
}

// Points draw one pixel each; programs between the vertex and pixel ones
// draw what they make: a geometry program grows a point into a square, and
// hull and domain programs cut a patch into the triangle it spans, drawn as
// the plain triangle is (with the default rasteriser's culling).
TEST_F(D3D11GlBackEnd, PointsGeometryAndTessellationDrawWhatTheyMake) {
    {
        SCOPED_TRACE("a point");
        UseColour();
        ID3D11Texture2D* target = Target();
        // The centre of pixel (4, 11).
        Vertices(std::vector<ColourVertex>{{-1 + 9.f / kSize, 1 - 23.f / kSize, 0.5f, 0, 1, 0, 1}});
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
        m_context->Draw(1, 0);
        EXPECT_EQ(Count(target, kGreen), 1u);
        EXPECT_EQ(Pixel(target, 4, 11), kGreen);
    }
    {
        SCOPED_TRACE("geometry");
        UseColour();
        const auto gsCode = Code("GSSquare", ShaderType::Geometry);
        ID3D11GeometryShader* gs = nullptr;
        ASSERT_EQ(m_device->CreateGeometryShader(gsCode.data(), gsCode.size(), nullptr, &gs), S_OK);
        Keep(gs);
        ID3D11Texture2D* target = Target();
        Vertices(std::vector<ColourVertex>{{0, 0, 0.5f, 0, 1, 0, 1}});
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
        m_context->GSSetShader(gs, nullptr, 0);
        m_context->Draw(1, 0);
        m_context->GSSetShader(nullptr, nullptr, 0);
        EXPECT_EQ(Count(target, kGreen), kSize * kSize / 4);
        EXPECT_EQ(Pixel(target, kSize / 2, kSize / 2), kGreen);
        EXPECT_EQ(Pixel(target, 1, 1), kBlack);
    }
    {
        SCOPED_TRACE("tessellation");
        UseColour();
        const std::vector<ColourVertex> triangle = {
            {-1, 1, 0.5f, 1, 0, 0, 1}, {1, -1, 0.5f, 1, 0, 0, 1}, {-1, -1, 0.5f, 1, 0, 0, 1}};
        ID3D11Texture2D* plain = Target();
        Vertices(triangle);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->Draw(3, 0);
        const auto hsCode = Code("HSPass", ShaderType::Hull), dsCode = Code("DSTriangle", ShaderType::Domain);
        ID3D11HullShader* hs = nullptr;
        ID3D11DomainShader* ds = nullptr;
        ASSERT_EQ(m_device->CreateHullShader(hsCode.data(), hsCode.size(), nullptr, &hs), S_OK);
        ASSERT_EQ(m_device->CreateDomainShader(dsCode.data(), dsCode.size(), nullptr, &ds), S_OK);
        Keep(hs);
        Keep(ds);
        ID3D11Texture2D* cut = Target();
        Vertices(triangle);
        m_context->IASetPrimitiveTopology(
            D3D11_PRIMITIVE_TOPOLOGY(D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST + 2));
        m_context->HSSetShader(hs, nullptr, 0);
        m_context->DSSetShader(ds, nullptr, 0);
        m_context->Draw(3, 0);
        m_context->HSSetShader(nullptr, nullptr, 0);
        m_context->DSSetShader(nullptr, nullptr, 0);
        EXPECT_GT(Count(cut, kRed), kSize * kSize / 2 - kSize);
        EXPECT_EQ(Count(cut, kRed), Count(plain, kRed));
        EXPECT_EQ(Pixel(cut, kSize - 2, 1), kBlack);
    }
}

// The same clear and draw on both back ends: the clear's texels agree, and
// only the GL back end draws.
TEST_F(D3D11GlBackEnd, ClearsAgreeWithTheJournalOnlyBackEndAndOnlyGlDraws) {
    UseColour();
    ID3D11Texture2D* target = Target({10, 20, 30, 40});
    DrawQuad(-1, 0, 1, 1, 0.5f, kGreen);  // the top half
    EXPECT_EQ(Pixel(target, 3, kSize - 1), (Rgba{10, 20, 30, 40}));
    EXPECT_EQ(Pixel(target, 3, 0), kGreen);

    // A second device on the journal-only back end, the same calls.
    ID3D11Device* journal = nullptr;
    ASSERT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, nullptr, nullptr, &journal, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(d3d11shim::DeviceBackEnd(journal), BackEnd::JournalOnly);
    ID3D11Device* gl = m_device;
    ID3D11DeviceContext* glContext = m_context;
    m_device = journal;
    journal->GetImmediateContext(&m_context);
    UseColour();
    ID3D11Texture2D* journalled = Target({10, 20, 30, 40});
    DrawQuad(-1, 0, 1, 1, 0.5f, kGreen);
    EXPECT_EQ(Pixel(journalled, 3, kSize - 1), (Rgba{10, 20, 30, 40}));
    EXPECT_EQ(Pixel(journalled, 3, 0), (Rgba{10, 20, 30, 40})) << "journal-only draws nothing";
    m_context->ClearState();
    m_context->Release();
    m_context = glContext;
    m_device = gl;
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) (*it)->Release();
    m_objects.clear();
    journal->Release();
}

// A 2x2 picture over the whole target lands with its first row on top; a
// view of its second mip shows that mip; pixel positions count rows down.
TEST_F(D3D11GlBackEnd, TexturedQuadsSampleTheViewedMipTheRightWayUp) {
    const Rgba mip0[4] = {kRed, kGreen, kBlue, {255, 255, 255, 255}};
    const Rgba mip1 = {255, 0, 255, 255};
    const D3D11_SUBRESOURCE_DATA init[2] = {{mip0, 8, 0}, {&mip1, 4, 0}};
    ID3D11Texture2D* picture = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, 2, 2, init);
    ID3D11SamplerState* sampler = PointSampler();
    const std::vector<TextureVertex> quad = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};

    struct Case {
        const char* name;
        UINT mostDetailedMip;
        Rgba topLeft, topRight, bottomLeft, bottomRight;
    };
    for (const Case& c :
         {Case{"mip 0", 0, mip0[0], mip0[1], mip0[2], mip0[3]}, Case{"mip 1", 1, mip1, mip1, mip1, mip1}}) {
        SCOPED_TRACE(c.name);
        UseTexture();
        ID3D11Texture2D* target = Target();
        D3D11_SHADER_RESOURCE_VIEW_DESC vd{};
        vd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        vd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        vd.Texture2D = {c.mostDetailedMip, 1};
        ID3D11ShaderResourceView* srv = nullptr;
        ASSERT_EQ(m_device->CreateShaderResourceView(picture, &vd, &srv), S_OK);
        m_context->PSSetShaderResources(2, 1, &srv);
        m_context->PSSetSamplers(2, 1, &sampler);
        Keep(srv);
        Vertices(quad);
        m_context->Draw(4, 0);
        EXPECT_EQ(Pixel(target, 1, 1), c.topLeft);
        EXPECT_EQ(Pixel(target, kSize - 2, 1), c.topRight);
        EXPECT_EQ(Pixel(target, 1, kSize - 2), c.bottomLeft);
        EXPECT_EQ(Pixel(target, kSize - 2, kSize - 2), c.bottomRight);
    }

    UseTexture("PSPosition");
    ID3D11Texture2D* target = Target();
    Vertices(quad);
    m_context->Draw(4, 0);
    const Rgba at = Pixel(target, 3, 11);
    // Centres at 3.5 and 11.5 round up; from the bottom y would be 4.5.
    EXPECT_EQ(at[0], 4) << "x of pixel (3, 11)";
    EXPECT_EQ(at[1], 12) << "y counts down from the top";
}

// The GPU copies follow the bytes: a copy into the picture and a clear of
// the target between two draws both show in the second draw.
TEST_F(D3D11GlBackEnd, CpuWritesBetweenDrawsReachTheNextDraw) {
    const Rgba red[4] = {kRed, kRed, kRed, kRed}, green[4] = {kGreen, kGreen, kGreen, kGreen};
    const D3D11_SUBRESOURCE_DATA redData = {red, 8, 0}, greenData = {green, 8, 0};
    ID3D11Texture2D* picture = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, 2, 1, &redData);
    ID3D11Texture2D* other = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, 2, 1, &greenData);
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(picture, nullptr, &srv), S_OK);
    Keep(srv);
    UseTexture();
    ID3D11Texture2D* target = Target();
    m_context->PSSetShaderResources(2, 1, &srv);
    Vertices(std::vector<TextureVertex>{{-1, 1, 0, 0}, {0, 1, 1, 0}, {-1, -1, 0, 1}, {0, -1, 1, 1}});  // left half
    m_context->Draw(4, 0);
    EXPECT_EQ(Pixel(target, 1, 1), kRed);

    m_context->CopyResource(picture, other);
    ID3D11RenderTargetView* rtv = nullptr;
    m_context->OMGetRenderTargets(1, &rtv, nullptr);
    const float blue[4] = {0, 0, 1, 1};
    m_context->ClearRenderTargetView(rtv, blue);
    rtv->Release();
    m_context->Draw(4, 0);
    EXPECT_EQ(Pixel(target, 1, 1), kGreen) << "the copied picture";
    EXPECT_EQ(Pixel(target, kSize - 1, 1), kBlue) << "the clear, not the first draw's black";
}

// Depth test, blending and stencil-equal each change exactly the pixels
// they should.
TEST_F(D3D11GlBackEnd, DepthBlendAndStencilChangeExactlyTheirPixels) {
    const UINT half = kSize * kSize / 2;
    ID3D11Texture2D* depthTexture = Texture(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilView(depthTexture, nullptr, &dsv), S_OK);
    Keep(dsv);
    UseColour();

    {
        SCOPED_TRACE("depth: the far quad on the right fails against 0.5");
        ID3D11Texture2D* target = Target(kBlack, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN, dsv);
        m_context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.5f, 0);
        DrawQuad(-1, -1, 0, 1, 0.25f, kRed);
        DrawQuad(0, -1, 1, 1, 0.75f, kGreen);
        EXPECT_EQ(Count(target, kRed), half);
        EXPECT_EQ(Count(target, kBlack), half);
        // The near quad's depth came back into the bytes: 0.25 on the left.
        std::vector<unsigned char> depth;
        ASSERT_TRUE(d3d11shim::ReadSubresource(depthTexture, 0, 0, &depth, nullptr));
        std::uint32_t left, right;
        std::memcpy(&left, depth.data(), 4);
        std::memcpy(&right, depth.data() + (kSize - 1) * 4, 4);
        EXPECT_NEAR(double(left & 0xFFFFFF) / 0xFFFFFF, 0.25, 1e-4);
        EXPECT_NEAR(double(right & 0xFFFFFF) / 0xFFFFFF, 0.5, 1e-4);
    }
    {
        SCOPED_TRACE("blend: half-transparent red over blue");
        D3D11_BLEND_DESC bd{};
        bd.RenderTarget[0] = {1,
                              D3D11_BLEND_SRC_ALPHA,
                              D3D11_BLEND_INV_SRC_ALPHA,
                              D3D11_BLEND_OP_ADD,
                              D3D11_BLEND_ONE,
                              D3D11_BLEND_ZERO,
                              D3D11_BLEND_OP_ADD,
                              D3D11_COLOR_WRITE_ENABLE_ALL,
                              {}};
        ID3D11BlendState* blend = nullptr;
        ASSERT_EQ(m_device->CreateBlendState(&bd, &blend), S_OK);
        Keep(blend);
        ID3D11Texture2D* target = Target(kBlue);
        m_context->OMSetBlendState(blend, nullptr, ~0u);
        DrawQuad(-1, -1, 0, 1, 0.5f, {255, 0, 0, 128});
        m_context->OMSetBlendState(nullptr, nullptr, ~0u);
        ExpectNear(Pixel(target, 1, 1), {128, 0, 127, 128}, 1, "blended");
        EXPECT_EQ(Pixel(target, kSize - 1, 1), kBlue);
    }
    {
        SCOPED_TRACE("stencil: equal to 1 only where the left quad wrote 1");
        D3D11_DEPTH_STENCIL_DESC dd{};
        dd.DepthEnable = 0;
        dd.DepthFunc = D3D11_COMPARISON_LESS;
        dd.StencilEnable = 1;
        dd.StencilReadMask = dd.StencilWriteMask = 0xFF;
        dd.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_REPLACE,
                        D3D11_COMPARISON_ALWAYS};
        dd.BackFace = dd.FrontFace;
        ID3D11DepthStencilState* write = nullptr;
        ASSERT_EQ(m_device->CreateDepthStencilState(&dd, &write), S_OK);
        Keep(write);
        dd.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_EQUAL};
        dd.BackFace = dd.FrontFace;
        ID3D11DepthStencilState* equal = nullptr;
        ASSERT_EQ(m_device->CreateDepthStencilState(&dd, &equal), S_OK);
        Keep(equal);
        ID3D11Texture2D* target = Target(kBlack, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN, dsv);
        m_context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
        m_context->OMSetDepthStencilState(write, 1);
        DrawQuad(-1, -1, 0, 1, 0.5f, kBlack);
        m_context->OMSetDepthStencilState(equal, 1);
        DrawQuad(-1, -1, 1, 1, 0.5f, kGreen);
        EXPECT_EQ(Count(target, kGreen), half);
        EXPECT_EQ(Pixel(target, kSize - 1, 0), kBlack);
        m_context->OMSetDepthStencilState(nullptr, 0);
    }
}

// A constant buffer in the pixel program's register 1 tints; an sRGB view
// of a typeless target encodes what the program writes.
TEST_F(D3D11GlBackEnd, ConstantBuffersAndSrgbViews) {
    struct Case {
        const char* name;
        DXGI_FORMAT view;
        Rgba want;
    };
    const float tint[4] = {1, 0.5f, 0.5f, 1};
    ID3D11Buffer* cb = ConstantBuffer(tint, sizeof tint);
    // 0.5 linear is 0.7354 in sRGB.
    for (const Case& c : {Case{"unorm", DXGI_FORMAT_R8G8B8A8_UNORM, {255, 128, 128, 255}},
                          Case{"srgb", DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {255, 188, 188, 255}}}) {
        SCOPED_TRACE(c.name);
        UseColour("PSTint");
        m_context->PSSetConstantBuffers(1, 1, &cb);
        ID3D11Texture2D* target = Target(kBlack, DXGI_FORMAT_R8G8B8A8_TYPELESS, c.view);
        DrawQuad(-1, -1, 1, 1, 0.5f, {255, 255, 255, 255});
        ExpectNear(Pixel(target, 5, 5), c.want, 1, c.name);
    }
}

// A slot a draw leaves empty reads zeros, as on the kit: never the buffer an
// earlier draw had there (the sample materials' lighting read another pass's
// constants that way).
TEST_F(D3D11GlBackEnd, AConstantSlotLeftEmptyReadsZerosNotAnEarlierDrawsBuffer) {
    const float tint[4] = {1, 0.5f, 0.5f, 1};
    ID3D11Buffer* cb = ConstantBuffer(tint, sizeof tint);
    UseColour("PSTint");
    ID3D11Texture2D* target = Target({10, 20, 30, 255});
    m_context->PSSetConstantBuffers(1, 1, &cb);
    DrawQuad(-1, -1, 0, 1, 0.5f, {255, 255, 255, 255});
    ID3D11Buffer* none = nullptr;
    m_context->PSSetConstantBuffers(1, 1, &none);
    DrawQuad(0, -1, 1, 1, 0.5f, {255, 255, 255, 255});
    ExpectNear(Pixel(target, 2, 8), {255, 128, 128, 255}, 1, "tinted by its buffer");
    EXPECT_EQ(Pixel(target, kSize - 3, 8), (Rgba{0, 0, 0, 0})) << "tinted by the empty slot's zeros";
}

// A texture slot left empty reads zeros, as on the kit, whatever kind of
// texture the program declares there and whatever sampler is bound: not
// GL's opaque black of an incomplete texture, nor the sampler's border, nor
// the texture an earlier draw had there.
TEST_F(D3D11GlBackEnd, ATextureSlotLeftEmptyReadsZerosOfEveryKind) {
    D3D11_SAMPLER_DESC sd{};
    sd.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_BORDER;
    std::fill(std::begin(sd.BorderColor), std::end(sd.BorderColor), 1.0f);
    sd.MaxLOD = D3D11_FLOAT32_MAX;
    ID3D11SamplerState* border = nullptr;
    ASSERT_EQ(m_device->CreateSamplerState(&sd, &border), S_OK);
    m_context->PSSetSamplers(5, 1, &border);
    Keep(border);
    const Rgba white = {255, 255, 255, 255};
    ID3D11ShaderResourceView* picture = Picture({white, white, white, white});
    ID3D11ShaderResourceView* none = nullptr;
    for (const char* entry : {"PSEmpty2D", "PSEmptyCube", "PSEmpty2DArray", "PSEmptyCubeArray", "PSEmpty3D",
                              "PSEmpty1D", "PSEmpty1DArray", "PSEmpty2DMS", "PSEmpty2DMSArray", "PSEmptyBuffer"}) {
        ID3D11Texture2D* target = Target({10, 20, 30, 255});
        // The border shows where a slot's texture is sampled off its edge.
        UseTexture("PSEmpty2D");
        m_context->PSSetShaderResources(5, 1, &picture);
        DrawScreenQuad();
        EXPECT_EQ(Pixel(target, 3, 3), white) << "the border beside a texture, before " << entry;
        UseTexture(entry);
        m_context->PSSetShaderResources(5, 1, &none);
        DrawScreenQuad();
        EXPECT_EQ(Pixel(target, 3, 3), (Rgba{0, 0, 0, 0})) << entry;
        EXPECT_EQ(Count(target, {0, 0, 0, 0}), kSize * kSize) << entry;
    }
}

// The HUD composite: the HUD texture on the quad its constants place (the
// camera's position, distance, screen-right and up axes with half sizes),
// not mirrored; the texels the markup left clear keep the scene, the others
// are written at the interface's brightness, or without one at the HUD's own.
TEST_F(D3D11GlBackEnd, TheHudQuadLiesWhereItsConstantsSayAndKeepsTheSceneUnderClearTexels) {
    constexpr const char* kHud = TAVIK_GX_TEST_SOURCE "/../../data/shaders/hud.hlsl";
    constexpr Rgba kScene = {10, 20, 30, 255};
    struct Case {
        const char* name;
        float centreX, halfWidth, brightness;
        Rgba left, middle, right;  // columns 2, 9 and 13
    };
    const Rgba grey = {128, 128, 128, 255}, white = {255, 255, 255, 255};
    const Case cases[] = {
        {"filling the view", 0, 1, 0.5f, kScene, grey, grey},
        {"without an interface brightness", 0, 1, 0, kScene, white, white},
        // Its clear half over columns 8 to 11, its opaque half beyond.
        {"the right half only", 0.5f, 0.5f, 0.5f, kScene, kScene, grey},
    };
    // The left column clear, the right one opaque white.
    ID3D11ShaderResourceView* srv = Picture({{0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 255, 255, 255}});
    ID3D11SamplerState* sampler = PointSampler();
    // The engine's rasteriser states take counter-clockwise fronts.
    D3D11_RASTERIZER_DESC rd{};
    rd.FillMode = D3D11_FILL_SOLID;
    rd.CullMode = D3D11_CULL_BACK;
    rd.FrontCounterClockwise = true;
    rd.DepthClipEnable = true;
    ID3D11RasterizerState* raster = nullptr;
    ASSERT_EQ(m_device->CreateRasterizerState(&rd, &raster), S_OK);
    Keep(raster);
    const auto vsCode = Code("VSHud", ShaderType::Vertex, {}, kHud),
               psCode = Code("PSHud", ShaderType::Pixel, {}, kHud);
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs), S_OK);
    ASSERT_EQ(m_device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &ps), S_OK);
    Keep(vs);
    Keep(ps);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The camera's rows: view-projection (identity), ..., the interface
        // brightness in row 30.
        float camera[32 * 4] = {};
        for (int i = 0; i < 16; i += 5) camera[i] = 1;
        camera[30 * 4 + 2] = c.brightness;
        // Position and distance, x axis and half width, y axis and half
        // height, view axis.
        const float constants[20] = {c.centreX, 0, 0.5f, 0, 1, 0, 0, c.halfWidth, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0};
        ID3D11Buffer* cbs[2] = {ConstantBuffer(camera, sizeof camera), ConstantBuffer(constants, sizeof constants)};
        ID3D11Texture2D* target = Target(kScene);
        m_context->VSSetShader(vs, nullptr, 0);
        m_context->PSSetShader(ps, nullptr, 0);
        m_context->IASetInputLayout(nullptr);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        m_context->RSSetState(raster);
        m_context->VSSetConstantBuffers(0, 2, cbs);
        m_context->PSSetConstantBuffers(0, 1, cbs);
        m_context->PSSetShaderResources(0, 1, &srv);
        m_context->PSSetSamplers(0, 1, &sampler);
        m_context->Draw(4, 0);
        ExpectNear(Pixel(target, 2, 8), c.left, 1, "left");
        ExpectNear(Pixel(target, 9, 8), c.middle, 1, "middle");
        ExpectNear(Pixel(target, 13, 8), c.right, 1, "right");
    }
    m_context->RSSetState(nullptr);
}

// The sample's plain materials: the quad goes through the node's world and
// the view's camera (vertex slots 0 and 1); unlit it is its colour, lit it
// takes the sun on the face turned to the viewer plus the sky's light.
TEST_F(D3D11GlBackEnd, SampleMaterialsPlaceTheirFacesAndLightThem) {
    constexpr const char* kMaterial = TAVIK_GX_TEST_SOURCE "/../../data/shaders/material.hlsl";
    struct Case {
        const char* name;
        const char* pixel;
        float sun[3];
        Rgba want;  // inside the quad
    };
    const Case cases[] = {
        {"unlit", "PSUnlit", {0, 0, -1}, {26, 51, 77, 255}},
        // 0.1 x (sun 6, 5, 3.5 + sky 2) and 0.1 x sky 2.
        {"lit, facing the sun", "PSStandard", {0, 0, -1}, {204, 179, 140, 255}},
        {"lit, the sun edge-on", "PSStandard", {0, 1, 0}, {51, 51, 51, 255}},
    };
    struct Vertex {
        float x, y, z, u, v;
    };
    const auto identity = [](float* m) {
        for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.f : 0.f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The camera's rows: view-projection (identity), ..., position 24,
        // sun direction 27.
        float camera[32 * 4] = {};
        identity(camera);
        camera[24 * 4 + 2] = -1;
        camera[24 * 4 + 3] = 1;
        std::memcpy(&camera[27 * 4], c.sun, sizeof c.sun);
        // The node moves the unit quad right by half the screen.
        float object[52] = {};
        identity(object);
        object[12] = 0.5f;
        const float diffuse[4] = {0.1f, 0.2f, 0.3f, 1.f};
        const float grey[4] = {0.1f, 0.1f, 0.1f, 1.f};
        ID3D11Buffer* cbs[3] = {ConstantBuffer(camera, sizeof camera), ConstantBuffer(object, sizeof object),
                                ConstantBuffer(c.pixel == std::string("PSUnlit") ? diffuse : grey, 16)};
        const auto vs =
            Code("VSMaterial", ShaderType::Vertex,
                 {{"POSITION", 0, ComponentType::Float, 3}, {"TEXCOORD", 0, ComponentType::Float, 2}}, kMaterial);
        const D3D11_INPUT_ELEMENT_DESC e[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        Bind(vs, Code(c.pixel, ShaderType::Pixel, {}, kMaterial), e, 2);
        m_context->VSSetConstantBuffers(0, 2, cbs);
        m_context->PSSetConstantBuffers(0, 3, cbs);
        ID3D11Texture2D* target = Target(kBlack);
        Vertices(std::vector<Vertex>{{-0.5f, 0.5f, 0.5f, 0, 0},
                                     {0.5f, 0.5f, 0.5f, 1, 0},
                                     {-0.5f, -0.5f, 0.5f, 0, 1},
                                     {0.5f, -0.5f, 0.5f, 1, 1}});
        m_context->Draw(4, 0);
        ExpectNear(Pixel(target, 10, 8), c.want, 2, "inside");
        EXPECT_EQ(Pixel(target, 2, 8), kBlack) << "where the quad was before the node moved it";
    }
}

// Mips of a drawn level come from the GPU and land in the bytes: a
// checkerboard of red and blue averages to their mean, in linear light for
// sRGB; the next draw samples them, and a new level 0 filters afresh.
TEST_F(D3D11GlBackEnd, GeneratedMipsOfDrawnTexelsReachTheBytesAndTheNextDraw) {
    struct Case {
        const char* name;
        DXGI_FORMAT format;
        Rgba mean;
    };
    // Linear 0.5 is 188 in sRGB; a filter of the stored bytes would give 128.
    const Case cases[] = {{"unorm", DXGI_FORMAT_R8G8B8A8_UNORM, {128, 0, 128, 255}},
                          {"srgb", DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {188, 0, 188, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rgba> board(kSize * kSize);
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x) board[y * kSize + x] = (x + y) % 2 ? kBlue : kRed;
        D3D11_TEXTURE2D_DESC d{};
        d.Width = d.Height = kSize;
        d.MipLevels = 5;
        d.ArraySize = 1;
        d.Format = c.format;
        d.SampleDesc = {1, 0};
        d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        d.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
        D3D11_SUBRESOURCE_DATA init[5] = {};
        for (D3D11_SUBRESOURCE_DATA& level : init) level = {board.data(), kSize * 4, 0};
        ID3D11Texture2D* mipped = nullptr;
        ASSERT_EQ(m_device->CreateTexture2D(&d, init, &mipped), S_OK);
        Keep(mipped);
        ID3D11ShaderResourceView* all = nullptr;
        ASSERT_EQ(m_device->CreateShaderResourceView(mipped, nullptr, &all), S_OK);
        Keep(all);
        m_context->GenerateMips(all);
        for (UINT mip = 1; mip < 5; ++mip) {
            std::vector<unsigned char> bytes;
            ASSERT_TRUE(d3d11shim::ReadSubresource(mipped, mip, 0, &bytes, nullptr));
            ASSERT_EQ(bytes.size(), std::size_t(kSize >> mip) * (kSize >> mip) * 4);
            for (std::size_t at = 0; at < bytes.size(); at += 4)
                ExpectNear({bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]}, c.mean, 2,
                           ("mip " + std::to_string(mip)).c_str());
        }

        // Its second mip on a quad over a target.
        UseTexture();
        ID3D11Texture2D* target = Target();
        D3D11_SHADER_RESOURCE_VIEW_DESC vd{};
        vd.Format = c.format;
        vd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        vd.Texture2D = {1, 1};
        ID3D11ShaderResourceView* second = nullptr;
        ASSERT_EQ(m_device->CreateShaderResourceView(mipped, &vd, &second), S_OK);
        Keep(second);
        ID3D11SamplerState* sampler = PointSampler();
        m_context->PSSetShaderResources(2, 1, &second);
        m_context->PSSetSamplers(2, 1, &sampler);
        DrawScreenQuad();
        const Rgba drawn = c.format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ? Rgba{128, 0, 128, 255} : c.mean;
        ExpectNear(Pixel(target, 7, 7), drawn, 2, "sampled");  // a unorm target stores the linear mean

        // A new level 0, drawn green over the whole texture, filters afresh.
        ID3D11RenderTargetView* top = nullptr;
        ASSERT_EQ(m_device->CreateRenderTargetView(mipped, nullptr, &top), S_OK);
        Keep(top);
        UseColour();
        m_context->OMSetRenderTargets(1, &top, nullptr);
        DrawQuad(-1, -1, 1, 1, 0.5f, kGreen);
        m_context->GenerateMips(all);
        std::vector<unsigned char> last;
        ASSERT_TRUE(d3d11shim::ReadSubresource(mipped, 4, 0, &last, nullptr));
        ASSERT_EQ(last.size(), 4u);
        ExpectNear({last[0], last[1], last[2], last[3]}, kGreen, 1, "after a new level 0");
    }
}

// The hologram programs draw from a model's own vertices (position, uv) and
// from the menu quads' (position, colour, uv, edges) alike: texels the
// picture leaves clear keep the scene, the rest glow at the emissive level;
// at opacity 0 the scene stays whole, and where the reveal has not reached
// the picture shows in its unrevealed tint.
TEST_F(D3D11GlBackEnd, HologramsDrawFromModelAndMenuVerticesAndKeepTheSceneUnderClearTexels) {
    constexpr const char* kHologram = TAVIK_GX_TEST_SOURCE "/../../data/shaders/hologram.hlsl";
    struct ModelVertex {
        float x, y, z, u, v;
    };
    struct MenuVertex {
        float x, y, z;
        unsigned char colour[4];
        float u, v, edgeX, edgeY;
    };
    const D3D11_INPUT_ELEMENT_DESC model[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    const D3D11_INPUT_ELEMENT_DESC menu[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    // The picture: white and red above, clear below.
    ID3D11ShaderResourceView* srv = Picture({{255, 255, 255, 255}, {255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    ID3D11SamplerState* sampler = PointSampler();
    // Identity view-projection and world: the quad's corners are the target's.
    float camera[32 * 4] = {}, object[52] = {};
    for (int i = 0; i < 16; i += 5) camera[i] = object[i] = 1.f;
    // Reveal first; emissive in either program's place: the unlit
    // techniques' at 16 bytes, their opacity at 32 and the revealing one's
    // unrevealed tint at 48; the solid one's unrevealed tint at 16, emissive
    // at 32 with its colour (black: the texture's own) at 48, opacity at 144.
    float unlit[16] = {1, 0, 0, 0, 0.5f, 0, 0, 0, 1}, unlitUnset[16] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    float unlitClear[16] = {1, 0, 0, 0, 0.5f};
    float unlitUnrevealed[16] = {0, 0, 0, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    float solid[40] = {1, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0};
    solid[36] = 1;
    float solidClear[40] = {1, 0, 0, 0, 0, 0, 0, 0, 0.5f};
    float solidUnrevealed[40] = {0, 0, 0, 0, 1, 0, 0, 1, 0.5f};
    solidUnrevealed[36] = 1;

    struct Case {
        const char* name;
        const char* pixel;
        bool menuVertices;
        const float* constants;
        UINT size;
        Rgba white, red;  // the glowing texels on an 8-bit target
    };
    const Case cases[] = {
        {"unlit, model vertices",
         "PSHologramUnlit",
         false,
         unlit,
         sizeof unlit,
         {128, 128, 128, 255},
         {128, 0, 0, 255}},
        {"unlit, menu vertices", "PSHologramUnlit", true, unlit, sizeof unlit, {128, 128, 128, 255}, {128, 0, 0, 255}},
        {"unlit, no emissive: brighter than white",
         "PSHologramUnlit",
         true,
         unlitUnset,
         sizeof unlitUnset,
         {255, 255, 255, 255},
         {255, 0, 0, 255}},
        {"solid, tinted green", "PSHologramSolid", false, solid, sizeof solid, {0, 128, 0, 255}, {0, 0, 0, 255}},
        {"unlit at opacity 0", "PSHologramUnlit", true, unlitClear, sizeof unlitClear, kBlue, kBlue},
        {"solid at opacity 0", "PSHologramSolid", false, solidClear, sizeof solidClear, kBlue, kBlue},
        {"solid, not revealed: in its red unrevealed tint",
         "PSHologramSolid",
         false,
         solidUnrevealed,
         sizeof solidUnrevealed,
         {128, 0, 0, 255},
         {128, 0, 0, 255}},
        {"revealing page, not revealed",
         "PSHologramUnlitReveal",
         true,
         unlitUnrevealed,
         sizeof unlitUnrevealed,
         {128, 0, 0, 255},
         {128, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto vs =
            Code("VSMaterial", ShaderType::Vertex,
                 {{"POSITION", 0, ComponentType::Float, 3}, {"TEXCOORD", 0, ComponentType::Float, 2}}, kHologram);
        Bind(vs, Code(c.pixel, ShaderType::Pixel, {}, kHologram), c.menuVertices ? menu : model,
             c.menuVertices ? 4 : 2);
        ID3D11Buffer* cbs[3] = {ConstantBuffer(camera, sizeof camera), ConstantBuffer(object, sizeof object),
                                ConstantBuffer(c.constants, c.size)};
        m_context->VSSetConstantBuffers(0, 2, cbs);
        m_context->PSSetConstantBuffers(0, 3, cbs);
        m_context->PSSetShaderResources(0, 1, &srv);
        m_context->PSSetSamplers(0, 1, &sampler);
        ID3D11Texture2D* target = Target(kBlue);
        if (c.menuVertices)
            Vertices(std::vector<MenuVertex>{{-1, 1, 0.5f, {255, 255, 255, 255}, 0, 0, 0, 0},
                                             {1, 1, 0.5f, {255, 255, 255, 255}, 1, 0, 1, 0},
                                             {-1, -1, 0.5f, {255, 255, 255, 255}, 0, 1, 0, 1},
                                             {1, -1, 0.5f, {255, 255, 255, 255}, 1, 1, 1, 1}});
        else
            Vertices(std::vector<ModelVertex>{
                {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}});
        m_context->Draw(4, 0);
        ExpectNear(Pixel(target, 3, 3), c.white, 1, "white texel");
        ExpectNear(Pixel(target, kSize - 4, 3), c.red, 1, "red texel");
        EXPECT_EQ(Pixel(target, 3, kSize - 4), kBlue) << "under a clear texel";
        EXPECT_EQ(Pixel(target, kSize - 4, kSize - 4), kBlue) << "under a clear texel";
    }
}

// A dispatch writes texture views as images of their own formats: a draw
// samples what it wrote, a second dispatch adds to what the first left,
// and the CPU reads both textures back.
TEST_F(D3D11GlBackEnd, ComputeDispatchesWriteTextureViews) {
    const auto code = Code("CSTexels", ShaderType::Compute);
    ID3D11ComputeShader* cs = nullptr;
    ASSERT_EQ(m_device->CreateComputeShader(code.data(), code.size(), nullptr, &cs), S_OK);
    Keep(cs);
    ID3D11Texture2D* colour =
        Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE);
    const std::vector<std::uint32_t> thousand(kSize * kSize, 1000);
    const D3D11_SUBRESOURCE_DATA init = {thousand.data(), kSize * 4, 0};
    ID3D11Texture2D* counts = Texture(DXGI_FORMAT_R32_UINT, D3D11_BIND_UNORDERED_ACCESS, kSize, 1, &init);
    ID3D11UnorderedAccessView* views[3] = {};
    ASSERT_EQ(m_device->CreateUnorderedAccessView(colour, nullptr, &views[0]), S_OK);
    ASSERT_EQ(m_device->CreateUnorderedAccessView(counts, nullptr, &views[2]), S_OK);
    Keep(views[0]);
    Keep(views[2]);
    m_context->CSSetShader(cs, nullptr, 0);
    m_context->CSSetUnorderedAccessViews(0, 3, views, nullptr);
    m_context->Dispatch(kSize / 4, kSize / 4, 1);
    m_context->Dispatch(kSize / 4, kSize / 4, 1);
    ID3D11UnorderedAccessView* none[3] = {};
    m_context->CSSetUnorderedAccessViews(0, 3, none, nullptr);

    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(colour, nullptr, &srv), S_OK);
    Keep(srv);
    UseTexture();
    ID3D11Texture2D* target = Target();
    ID3D11SamplerState* sampler = PointSampler();
    m_context->PSSetShaderResources(2, 1, &srv);
    m_context->PSSetSamplers(2, 1, &sampler);
    DrawScreenQuad();
    std::vector<unsigned char> counted;
    ASSERT_TRUE(d3d11shim::ReadSubresource(counts, 0, 0, &counted, nullptr));
    ASSERT_EQ(counted.size(), std::size_t(kSize) * kSize * 4);
    for (UINT y = 0; y < kSize; ++y) {
        for (UINT x = 0; x < kSize; ++x) {
            const Rgba want = {Rgba::value_type(17 * x), Rgba::value_type(17 * y), 0, 255};
            ExpectNear(Pixel(target, x, y), want, 1, "sampled");
            ExpectNear(Pixel(colour, x, y), want, 1, "read back");
            std::uint32_t n;
            std::memcpy(&n, counted.data() + (std::size_t(y) * kSize + x) * 4, 4);
            EXPECT_EQ(n, 1000 + 2 * (x + 16 * y)) << x << "," << y;
            if (HasFailure()) return;
        }
    }
}

// A pixel program writes views besides its target: a texture it marks
// where it draws, and a buffer counting the pixels drawn.
TEST_F(D3D11GlBackEnd, PixelProgramsWriteTheirViews) {
    UseColour("PSMarkAndCount");
    ID3D11Texture2D* target = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(target, nullptr, &rtv), S_OK);
    Keep(rtv);
    ID3D11Texture2D* marks = Texture(DXGI_FORMAT_R32_UINT, D3D11_BIND_UNORDERED_ACCESS);
    const std::uint32_t zero[4] = {};
    const D3D11_BUFFER_DESC bd = {
        16, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 4};
    const D3D11_SUBRESOURCE_DATA init = {zero, 0, 0};
    ID3D11Buffer* counter = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&bd, &init, &counter), S_OK);
    Keep(counter);
    D3D11_UNORDERED_ACCESS_VIEW_DESC vd{};
    vd.Format = DXGI_FORMAT_UNKNOWN;
    vd.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    vd.Buffer = {0, 4, 0};
    ID3D11UnorderedAccessView* views[2] = {};
    ASSERT_EQ(m_device->CreateUnorderedAccessView(marks, nullptr, &views[0]), S_OK);
    ASSERT_EQ(m_device->CreateUnorderedAccessView(counter, &vd, &views[1]), S_OK);
    Keep(views[0]);
    Keep(views[1]);
    const float black[4] = {0, 0, 0, 1};
    m_context->ClearRenderTargetView(rtv, black);
    m_context->OMSetRenderTargetsAndUnorderedAccessViews(1, &rtv, nullptr, 1, 2, views, nullptr);
    FullViewport();
    DrawQuad(-1, -1, 0, 1, 0.5f, kGreen);
    EXPECT_EQ(Count(target, kGreen), kSize * kSize / 2);
    std::vector<unsigned char> marked;
    ASSERT_TRUE(d3d11shim::ReadSubresource(marks, 0, 0, &marked, nullptr));
    ASSERT_EQ(marked.size(), std::size_t(kSize) * kSize * 4);
    for (UINT x : {1u, kSize - 2}) {
        std::uint32_t v;
        std::memcpy(&v, marked.data() + (std::size_t(kSize / 2) * kSize + x) * 4, 4);
        EXPECT_EQ(v, x < kSize / 2 ? 7u : 0u) << "texel " << x;
    }
    std::uint32_t n = 0;
    std::memcpy(&n, d3d11shim::BufferBytes(counter), 4);
    EXPECT_EQ(n, kSize * kSize / 2);
}

// A dispatch writes the threads' elements of its view and nothing else;
// the CPU reads them back from the buffer's bytes.
TEST_F(D3D11GlBackEnd, ComputeDispatchesWriteTheirViewsBytes) {
    const auto code = Code("CSFill", ShaderType::Compute);
    ID3D11ComputeShader* cs = nullptr;
    ASSERT_EQ(m_device->CreateComputeShader(code.data(), code.size(), nullptr, &cs), S_OK);
    Keep(cs);
    std::vector<std::uint32_t> initial(12, 0xABABABABu);
    const D3D11_BUFFER_DESC bd = {
        48, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 4};
    const D3D11_SUBRESOURCE_DATA init = {initial.data(), 0, 0};
    ID3D11Buffer* buffer = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&bd, &init, &buffer), S_OK);
    Keep(buffer);
    ID3D11UnorderedAccessView* uav = BufferUav(buffer, DXGI_FORMAT_UNKNOWN, 12);
    const std::uint32_t base[4] = {100, 0, 0, 0};
    const D3D11_BUFFER_DESC cd = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA cinit = {base, 0, 0};
    ID3D11Buffer* cb = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&cd, &cinit, &cb), S_OK);
    Keep(cb);

    m_context->CSSetShader(cs, nullptr, 0);
    m_context->CSSetUnorderedAccessViews(1, 1, &uav, nullptr);
    m_context->CSSetConstantBuffers(0, 1, &cb);
    m_context->Dispatch(2, 1, 1);  // 8 threads
    std::vector<std::uint32_t> got(12);
    std::memcpy(got.data(), d3d11shim::BufferBytes(buffer), 48);
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(got[i], i < 8 ? 100 + i * i : 0xABABABABu) << "element " << i;
}

// Typed buffer views read through their formats (one channel widened with
// zeros and a one, unsigned normalised bytes, integer pairs) and write
// through a typed view, where storage buffers would see raw words.
TEST_F(D3D11GlBackEnd, TypedBufferViewsReadAndWriteThroughTheirFormats) {
    const auto code = Code("CSReadTyped", ShaderType::Compute);
    ID3D11ComputeShader* cs = nullptr;
    ASSERT_EQ(m_device->CreateComputeShader(code.data(), code.size(), nullptr, &cs), S_OK);
    Keep(cs);
    auto buffer = [&](const void* bytes, UINT size, UINT bind) {
        const D3D11_BUFFER_DESC bd = {size, D3D11_USAGE_DEFAULT, bind, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA init = {bytes, 0, 0};
        ID3D11Buffer* b = nullptr;
        EXPECT_EQ(m_device->CreateBuffer(&bd, bytes ? &init : nullptr, &b), S_OK);
        return Keep(b);
    };
    const float floats[4] = {0.5f, -2.0f, 1e6f, 3.25f};
    const unsigned char unorm[16] = {0, 255, 51, 102, 255, 0, 0, 255, 128, 128, 128, 128, 1, 2, 3, 4};
    const std::uint16_t pairs[8] = {1, 2, 65535, 0, 300, 7, 0, 40000};
    struct Input {
        const void* bytes;
        UINT size;
        DXGI_FORMAT format;
    };
    const Input inputs[3] = {{floats, sizeof floats, DXGI_FORMAT_R32_FLOAT},
                             {unorm, sizeof unorm, DXGI_FORMAT_R8G8B8A8_UNORM},
                             {pairs, sizeof pairs, DXGI_FORMAT_R16G16_UINT}};
    ID3D11ShaderResourceView* views[3] = {};
    for (UINT i = 0; i < 3; ++i) {
        D3D11_SHADER_RESOURCE_VIEW_DESC vd{};
        vd.Format = inputs[i].format;
        vd.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        vd.Buffer = {0, 4};
        ASSERT_EQ(m_device->CreateShaderResourceView(
                      buffer(inputs[i].bytes, inputs[i].size, D3D11_BIND_SHADER_RESOURCE), &vd, &views[i]),
                  S_OK);
        Keep(views[i]);
    }
    ID3D11Buffer* out = buffer(nullptr, 12 * 16, D3D11_BIND_UNORDERED_ACCESS);
    ID3D11UnorderedAccessView* uav = BufferUav(out, DXGI_FORMAT_R32G32B32A32_FLOAT, 12);

    m_context->CSSetShader(cs, nullptr, 0);
    m_context->CSSetShaderResources(0, 3, views);
    m_context->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
    m_context->Dispatch(1, 1, 1);
    std::array<float, 48> got{};
    std::memcpy(got.data(), d3d11shim::BufferBytes(out), sizeof got);
    for (UINT e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        const float* f = &got[e * 12];
        EXPECT_EQ((std::array<float, 4>{f[0], f[1], f[2], f[3]}), (std::array<float, 4>{floats[e], 0, 0, 1}))
            << "R32_FLOAT";
        for (UINT c = 0; c < 4; ++c) EXPECT_NEAR(f[4 + c], unorm[e * 4 + c] / 255.0f, 1e-6f) << "R8G8B8A8_UNORM";
        EXPECT_EQ((std::array<float, 2>{f[8], f[9]}),
                  (std::array<float, 2>{float(pairs[e * 2]), float(pairs[e * 2 + 1])}))
            << "R16G16_UINT";
    }
}

// Append and counter views carry their hidden counts into dispatches and
// draws: the initial counts a binding gives, kept where it gives -1, read
// by CopyStructureCount.
TEST_F(D3D11GlBackEnd, AppendAndCounterViewsCarryTheirHiddenCounts) {
    constexpr UINT kElements = 64;
    auto makeView = [&](UINT flags, ID3D11Buffer** buffer) {
        const std::vector<std::uint32_t> zeros(kElements, 0xEEu);
        const D3D11_BUFFER_DESC bd = {kElements * 4,
                                      D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE,
                                      0,
                                      D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                                      4};
        const D3D11_SUBRESOURCE_DATA init = {zeros.data(), 0, 0};
        EXPECT_EQ(m_device->CreateBuffer(&bd, &init, buffer), S_OK);
        Keep(*buffer);
        D3D11_UNORDERED_ACCESS_VIEW_DESC vd{};
        vd.Format = DXGI_FORMAT_UNKNOWN;
        vd.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        vd.Buffer = {0, kElements, flags};
        ID3D11UnorderedAccessView* view = nullptr;
        EXPECT_EQ(m_device->CreateUnorderedAccessView(*buffer, &vd, &view), S_OK);
        return Keep(view);
    };
    ID3D11Buffer *takenBuffer = nullptr, *appendedBuffer = nullptr, *pixelBuffer = nullptr;
    ID3D11UnorderedAccessView* taken = makeView(D3D11_BUFFER_UAV_FLAG_COUNTER, &takenBuffer);
    ID3D11UnorderedAccessView* appended = makeView(D3D11_BUFFER_UAV_FLAG_APPEND, &appendedBuffer);
    ID3D11UnorderedAccessView* pixels = makeView(D3D11_BUFFER_UAV_FLAG_APPEND, &pixelBuffer);
    const D3D11_BUFFER_DESC cd = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    ID3D11Buffer* counts = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&cd, nullptr, &counts), S_OK);
    Keep(counts);
    auto countAt = [&](ID3D11UnorderedAccessView* view, UINT offset) {
        m_context->CopyStructureCount(counts, offset, view);
        std::uint32_t n = 0;
        std::memcpy(&n, static_cast<const unsigned char*>(d3d11shim::BufferBytes(counts)) + offset, 4);
        return n;
    };

    const auto code = Code("CSTakeAndAppend", ShaderType::Compute);
    ID3D11ComputeShader* cs = nullptr;
    ASSERT_EQ(m_device->CreateComputeShader(code.data(), code.size(), nullptr, &cs), S_OK);
    Keep(cs);
    m_context->CSSetShader(cs, nullptr, 0);
    ID3D11UnorderedAccessView* views[3] = {taken, nullptr, appended};
    const UINT start[3] = {5, ~0u, 0};
    m_context->CSSetUnorderedAccessViews(1, 3, views, start);
    m_context->Dispatch(2, 1, 1);  // 8 threads
    EXPECT_EQ(countAt(taken, 4), 13u);
    EXPECT_EQ(countAt(appended, 8), 8u);
    m_context->CSSetUnorderedAccessViews(1, 3, views, nullptr);  // counts kept
    m_context->Dispatch(1, 1, 1);
    EXPECT_EQ(countAt(taken, 4), 17u);
    EXPECT_EQ(countAt(appended, 0), 12u);
    std::vector<std::uint32_t> got(kElements);
    std::memcpy(got.data(), d3d11shim::BufferBytes(takenBuffer), kElements * 4);
    std::vector<std::uint32_t> ids(got.begin() + 5, got.begin() + 17);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{100, 100, 101, 101, 102, 102, 103, 103, 104, 105, 106, 107}));
    EXPECT_EQ(got[4], 0xEEu);
    EXPECT_EQ(got[17], 0xEEu);
    ID3D11UnorderedAccessView* none3[3] = {};
    const UINT reset[3] = {0, ~0u, 0};
    m_context->CSSetUnorderedAccessViews(1, 3, views, reset);
    m_context->Dispatch(1, 1, 1);
    EXPECT_EQ(countAt(taken, 12), 4u);

    // A pixel program appends one element a pixel drawn.
    UseColour("PSAppendPixel");
    ID3D11Texture2D* target = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(target, nullptr, &rtv), S_OK);
    Keep(rtv);
    const UINT zero = 0;
    m_context->OMSetRenderTargetsAndUnorderedAccessViews(1, &rtv, nullptr, 1, 1, &pixels, &zero);
    FullViewport();
    DrawQuad(-1, -1, -0.5f, -0.5f, 0.5f, kGreen);  // a 4 x 4 corner
    EXPECT_EQ(countAt(pixels, 0), 16u);
    std::vector<std::uint32_t> at(16);
    std::memcpy(at.data(), d3d11shim::BufferBytes(pixelBuffer), 64);
    std::sort(at.begin(), at.end());
    EXPECT_EQ(at.front(), 0u + 256 * 12);
    EXPECT_EQ(at.back(), 3u + 256 * 15);

    // What a dispatch wrote, read by a pixel program through a shader view.
    m_context->CSSetUnorderedAccessViews(1, 3, none3, nullptr);
    m_context->OMSetRenderTargets(1, &rtv, nullptr);
    D3D11_SHADER_RESOURCE_VIEW_DESC sd{};
    sd.Format = DXGI_FORMAT_UNKNOWN;
    sd.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    sd.Buffer = {0, 8};
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(takenBuffer, &sd, &srv), S_OK);
    Keep(srv);
    UseColour("PSReadElements");
    m_context->PSSetShaderResources(2, 1, &srv);
    DrawQuad(-1, -1, 1, 1, 0.5f, kGreen);
    const Rgba read = Pixel(target, 8, 8);
    EXPECT_EQ(read[0], got[5]);
    EXPECT_EQ(read[1], got[6]);
}

// The pipeline's compute clear writes its colour into every texel of its
// target, whatever the target's size against its groups of eight.
TEST_F(D3D11GlBackEnd, TheComputeClearFillsItsWholeTarget) {
    const auto code = Code("CSClear", ShaderType::Compute, {}, TAVIK_GX_TEST_SOURCE "/../../data/shaders/clear.hlsl");
    ID3D11ComputeShader* cs = nullptr;
    ASSERT_EQ(m_device->CreateComputeShader(code.data(), code.size(), nullptr, &cs), S_OK);
    Keep(cs);
    D3D11_TEXTURE2D_DESC d{};
    d.Width = 13;
    d.Height = 9;
    d.MipLevels = d.ArraySize = 1;
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc = {1, 0};
    d.BindFlags = D3D11_BIND_UNORDERED_ACCESS;
    ID3D11Texture2D* target = nullptr;
    ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, &target), S_OK);
    Keep(target);
    ID3D11UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(m_device->CreateUnorderedAccessView(target, nullptr, &uav), S_OK);
    Keep(uav);
    const float colour[4] = {1, 0.5f, 0, 1};
    ID3D11Buffer* cb = ConstantBuffer(colour, sizeof colour);
    m_context->CSSetShader(cs, nullptr, 0);
    m_context->CSSetConstantBuffers(1, 1, &cb);
    m_context->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
    m_context->Dispatch(2, 2, 1);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(d3d11shim::ReadSubresource(target, 0, 0, &bytes, nullptr));
    ASSERT_EQ(bytes.size(), std::size_t(13) * 9 * 4);
    for (std::size_t p = 0; p < 13 * 9; ++p)
        ExpectNear({bytes[p * 4], bytes[p * 4 + 1], bytes[p * 4 + 2], bytes[p * 4 + 3]}, {255, 128, 0, 255}, 1,
                   "cleared");
}

// A command list recorded on another thread draws what the immediate
// context would.
TEST_F(D3D11GlBackEnd, DeferredContextRecordedOnAnotherThreadDrawsTheSame) {
    UseColour();
    ID3D11Texture2D* direct = Target();
    DrawQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, kGreen);
    m_context->ClearState();

    ID3D11DeviceContext* deferred = nullptr;
    ASSERT_EQ(m_device->CreateDeferredContext(0, &deferred), S_OK);
    ID3D11Texture2D* replayed = nullptr;
    ID3D11CommandList* list = nullptr;
    std::thread recorder([&] {
        UseColour();  // binds on the immediate context: rebind on the deferred one below
        const auto vs = Code("VSColour", ShaderType::Vertex,
                             {{"POSITION", 0, ComponentType::Float, 3}, {"COLOR", 0, ComponentType::Float, 4}});
        const D3D11_INPUT_ELEMENT_DESC e[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        Bind(vs, Code("PSColour", ShaderType::Pixel), e, 2, deferred);
        replayed = Target(kBlack, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN, nullptr, deferred);
        Vertices(Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, kGreen), deferred);
        deferred->Draw(4, 0);
        EXPECT_EQ(deferred->FinishCommandList(0, &list), S_OK);
    });
    recorder.join();
    ASSERT_TRUE(list);
    EXPECT_EQ(Count(replayed, kGreen), 0u) << "nothing drawn before the list runs";
    m_context->ExecuteCommandList(list, 0);
    list->Release();
    deferred->Release();
    std::vector<unsigned char> a, b;
    ASSERT_TRUE(d3d11shim::ReadSubresource(direct, 0, 0, &a, nullptr));
    ASSERT_TRUE(d3d11shim::ReadSubresource(replayed, 0, 0, &b, nullptr));
    EXPECT_EQ(a, b);
    EXPECT_EQ(Count(replayed, kGreen), kSize * kSize / 4);
}

// A drawn target's texels stay on the GPU until something reads or writes
// its bytes: each way of looking at them after a draw of the left half red
// sees the draw, and a clear or a write over them is not undone by it.
TEST_F(D3D11GlBackEnd, DrawnTexelsReachWhatLooksAtThemNext) {
    struct Case {
        const char* name;
        // Acts on the drawn texture; returns the texture to judge.
        std::function<ID3D11Texture2D*(ID3D11Texture2D* drawn)> then;
        Rgba left, right;  // pixels (1, 1) and (kSize - 2, 1) of it
    };
    const auto clearBlue = [this] {
        ID3D11RenderTargetView* rtv = nullptr;
        m_context->OMGetRenderTargets(1, &rtv, nullptr);
        const float blue[4] = {0, 0, 1, 1};
        m_context->ClearRenderTargetView(rtv, blue);
        rtv->Release();
    };
    // The texture sampled into a fresh green target, which is returned.
    const auto sampledByNextDraw = [this](ID3D11Texture2D* t) {
        ID3D11ShaderResourceView* srv = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(t, nullptr, &srv), S_OK);
        Keep(srv);
        UseTexture();
        ID3D11Texture2D* next = Target(kGreen);
        ID3D11SamplerState* sampler = PointSampler();
        m_context->PSSetShaderResources(2, 1, &srv);
        m_context->PSSetSamplers(2, 1, &sampler);
        DrawScreenQuad();
        return next;
    };
    const Case cases[] = {
        {"read", [](ID3D11Texture2D* t) { return t; }, kRed, kBlack},
        {"cleared whole",
         [&](ID3D11Texture2D* t) {
             clearBlue();
             return t;
         },
         kBlue, kBlue},
        {"cleared whole, then drawn on the right",
         [&](ID3D11Texture2D* t) {
             clearBlue();
             DrawQuad(0, -1, 1, 1, 0.5f, kGreen);
             return t;
         },
         kBlue, kGreen},
        {"partly overwritten by a copy",
         [this](ID3D11Texture2D* t) {
             const Rgba green[4] = {kGreen, kGreen, kGreen, kGreen};
             const D3D11_SUBRESOURCE_DATA init = {green, 8, 0};
             ID3D11Texture2D* patch = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, 2, 1, &init);
             m_context->CopySubresourceRegion(t, 0, kSize - 2, 0, 0, patch, 0, nullptr);
             return t;
         },
         kRed, kGreen},
        {"copied whole",
         [this](ID3D11Texture2D* t) {
             ID3D11Texture2D* copy = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
             m_context->CopyResource(copy, t);
             return copy;
         },
         kRed, kBlack},
        {"copied whole, then the copy sampled by the next draw",
         [&](ID3D11Texture2D* t) {
             ID3D11Texture2D* copy = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
             m_context->CopyResource(copy, t);
             return sampledByNextDraw(copy);
         },
         kRed, kBlack},
        {"a box of it copied over the right of a green texture",
         [this](ID3D11Texture2D* t) {
             ID3D11Texture2D* other = Target(kGreen);
             const D3D11_BOX left{0, 0, 0, 2, kSize, 1};
             m_context->CopySubresourceRegion(other, 0, kSize - 2, 0, 0, t, 0, &left);
             return other;
         },
         kGreen, kRed},
        {"sampled by the next draw", sampledByNextDraw, kRed, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseColour();
        ID3D11Texture2D* drawn = Target();
        DrawQuad(-1, -1, 0, 1, 0.5f, kRed);
        ID3D11Texture2D* judged = c.then(drawn);
        EXPECT_EQ(Pixel(judged, 1, 1), c.left);
        EXPECT_EQ(Pixel(judged, kSize - 2, 1), c.right);
        m_context->ClearState();
    }

    // A target released with its drawn texels never read back: a later
    // target of the same shape draws and reads as its own.
    UseColour();
    ID3D11Texture2D* gone = nullptr;
    ID3D11RenderTargetView* goneView = nullptr;
    D3D11_TEXTURE2D_DESC d{};
    d.Width = d.Height = kSize;
    d.MipLevels = d.ArraySize = 1;
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc = {1, 0};
    d.BindFlags = D3D11_BIND_RENDER_TARGET;
    ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, &gone), S_OK);
    ASSERT_EQ(m_device->CreateRenderTargetView(gone, nullptr, &goneView), S_OK);
    m_context->OMSetRenderTargets(1, &goneView, nullptr);
    FullViewport();
    DrawQuad(-1, -1, 1, 1, 0.5f, kRed);
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    goneView->Release();
    gone->Release();
    ID3D11Texture2D* after = Target(kGreen);
    DrawQuad(-1, -1, 0, 1, 0.5f, kBlue);
    EXPECT_EQ(Pixel(after, 1, 1), kBlue);
    EXPECT_EQ(Pixel(after, kSize - 2, 1), kGreen);
}

// On the GL back end timestamps are the GPU's: nanoseconds (not the
// count of commands the journal-only clock keeps), in order across a draw,
// ready once the GPU has passed them, never disjoint.
TEST_F(D3D11GlBackEnd, TimestampsReadTheGpusClock) {
    ID3D11Query* queries[3] = {};
    const D3D11_QUERY kinds[3] = {D3D11_QUERY_TIMESTAMP_DISJOINT, D3D11_QUERY_TIMESTAMP, D3D11_QUERY_TIMESTAMP};
    for (int i = 0; i < 3; ++i) {
        const D3D11_QUERY_DESC d = {kinds[i], 0};
        ASSERT_EQ(m_device->CreateQuery(&d, &queries[i]), S_OK);
        Keep(queries[i]);
    }
    m_context->Begin(queries[0]);
    m_context->End(queries[1]);
    UseColour();
    Target();
    DrawQuad(-1, -1, 1, 1, 0.5f, kRed);
    m_context->End(queries[2]);
    m_context->End(queries[0]);
    std::uint64_t stamps[2] = {};
    for (int i = 0; i < 2; ++i) {
        HRESULT hr = S_FALSE;
        for (int tries = 0; tries < 2000 && hr == S_FALSE; ++tries) {
            hr = m_context->GetData(queries[1 + i], &stamps[i], sizeof(stamps[i]), 0);
            if (hr == S_FALSE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(hr, S_OK) << "timestamp " << i;
    }
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint{};
    ASSERT_EQ(m_context->GetData(queries[0], &disjoint, sizeof(disjoint), 0), S_OK);
    EXPECT_EQ(disjoint.Frequency, 1000000000u);
    EXPECT_FALSE(disjoint.Disjoint);
    EXPECT_LE(stamps[0], stamps[1]);
    EXPECT_GT(stamps[0], d3d11shim::ContextClock(m_context) + 1000000) << "a count of commands, not the GPU's clock";
}

// A vertex buffer the CPU rewrites between two draws (mapped, or copied
// into) feeds the second draw its new vertices, not the GPU's old copy.
TEST_F(D3D11GlBackEnd, BufferWritesBetweenDrawsReachTheNextDraw) {
    const std::vector<ColourVertex> left = Quad(-1, -1, 0, 1, 0.5f, kRed), right = Quad(0, -1, 1, 1, 0.5f, kGreen);
    const UINT bytes = UINT(left.size() * sizeof(ColourVertex));
    struct Case {
        const char* name;
        bool map;
    };
    for (const Case& c : {Case{"mapped", true}, Case{"copied into", false}}) {
        SCOPED_TRACE(c.name);
        UseColour();
        ID3D11Texture2D* target = Target();
        const D3D11_BUFFER_DESC d = {bytes,
                                     c.map ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_VERTEX_BUFFER,
                                     c.map ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u,
                                     0,
                                     0};
        const D3D11_SUBRESOURCE_DATA init = {left.data(), 0, 0};
        ID3D11Buffer* vb = nullptr;
        ASSERT_EQ(m_device->CreateBuffer(&d, &init, &vb), S_OK);
        Keep(vb);
        const UINT stride = sizeof(ColourVertex), offset = 0;
        m_context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        m_context->Draw(4, 0);
        if (c.map) {
            D3D11_MAPPED_SUBRESOURCE mapped{};
            ASSERT_EQ(m_context->Map(vb, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
            std::memcpy(mapped.pData, right.data(), bytes);
            m_context->Unmap(vb, 0);
        } else {
            const D3D11_BUFFER_DESC sd = {bytes, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
            const D3D11_SUBRESOURCE_DATA from = {right.data(), 0, 0};
            ID3D11Buffer* source = nullptr;
            ASSERT_EQ(m_device->CreateBuffer(&sd, &from, &source), S_OK);
            Keep(source);
            m_context->CopyResource(vb, source);
        }
        m_context->Draw(4, 0);
        EXPECT_EQ(Pixel(target, 1, 1), kRed) << "the first draw";
        EXPECT_EQ(Pixel(target, kSize - 2, 1), kGreen) << "the second draw, from the new vertices";
        m_context->ClearState();
    }
}

// Many draws, each after its own CPU write and viewport: every column shows
// the colour written just before its draw, not a later one, however the
// draws reach the GPU. The colour comes through a constant buffer written
// whole each time (mapped, or copied into), or as the draw's own vertices
// appended to a ring.
TEST_F(D3D11GlBackEnd, EachDrawSeesTheBytesAndViewportItWasIssuedWith) {
    auto colourOf = [](UINT i) { return Rgba{Rgba::value_type(i * 16), Rgba::value_type(255 - i * 16), 85, 255}; };
    enum class Write { MapDiscard, Copy, AppendNoOverwrite, AppendInPlace };
    struct Case {
        const char* name;
        Write write;
    };
    const std::vector<ColourVertex> quad = Quad(-1, -1, 1, 1, 0.5f, {255, 255, 255, 255});
    const UINT quadBytes = UINT(quad.size() * sizeof(ColourVertex));
    for (const Case& c : {Case{"constants mapped with discard", Write::MapDiscard},
                          Case{"constants copied from another buffer", Write::Copy},
                          Case{"vertices appended without overwriting", Write::AppendNoOverwrite},
                          // Past a flush the appends write the buffer in place.
                          Case{"vertices appended in place", Write::AppendInPlace}}) {
        SCOPED_TRACE(c.name);
        const bool ring = c.write == Write::AppendNoOverwrite || c.write == Write::AppendInPlace,
                   dynamic = c.write != Write::Copy;
        const D3D11_BUFFER_DESC d = {ring ? quadBytes * (kSize + 1) : UINT(4 * sizeof(float)),
                                     dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT,
                                     UINT(ring ? D3D11_BIND_VERTEX_BUFFER : D3D11_BIND_CONSTANT_BUFFER),
                                     dynamic ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u,
                                     0,
                                     0};
        ID3D11Buffer* buffer = nullptr;
        ASSERT_EQ(m_device->CreateBuffer(&d, nullptr, &buffer), S_OK);
        Keep(buffer);
        // Writes what draw i reads; i == kSize: what no draw reads.
        auto write = [&](UINT i, Rgba colour) {
            const float rgba[4] = {colour[0] / 255.f, colour[1] / 255.f, colour[2] / 255.f, colour[3] / 255.f};
            if (c.write == Write::Copy) {
                m_context->CopyResource(buffer, ConstantBuffer(rgba, sizeof rgba));
                return;
            }
            D3D11_MAPPED_SUBRESOURCE mapped{};
            const D3D11_MAP type =
                ring && i && i < kSize ? D3D11_MAP_WRITE_NO_OVERWRITE : D3D11_MAP_WRITE_DISCARD;
            ASSERT_EQ(m_context->Map(buffer, 0, type, 0, &mapped), S_OK);
            if (ring) {
                const std::vector<ColourVertex> v = Quad(-1, -1, 1, 1, 0.5f, colour);
                std::memcpy(static_cast<unsigned char*>(mapped.pData) + i * quadBytes, v.data(), quadBytes);
            } else {
                std::memcpy(mapped.pData, rgba, sizeof rgba);
            }
            m_context->Unmap(buffer, 0);
            if (c.write == Write::AppendInPlace && i == 0) m_context->Flush();
        };
        ID3D11Texture2D* target = nullptr;
        if (ring) {
            UseColour();
            target = Target();
            const UINT stride = sizeof(ColourVertex), offset = 0;
            m_context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
            m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        } else {
            UseColour("PSTint");
            target = Target();
            m_context->PSSetConstantBuffers(1, 1, &buffer);
            Vertices(quad);
        }
        for (UINT i = 0; i < kSize; ++i) {
            write(i, colourOf(i));
            const D3D11_VIEWPORT column = {float(i), 0, 1, float(kSize), 0, 1};
            m_context->RSSetViewports(1, &column);
            m_context->Draw(4, ring ? i * 4 : 0);
        }
        write(kSize, kBlack);  // a discard after the last draw: no draw may see it
        for (UINT i = 0; i < kSize; ++i) {
            SCOPED_TRACE(i);
            ExpectNear(Pixel(target, i, kSize / 2), colourOf(i), 1, "the column's colour");
        }
        m_context->ClearState();
    }
}

// The immediate context batches: a frame of maps, draws, a clear and a copy
// costs the caller no trip to the render thread, and runs as one job when
// its results are needed. A map left open while the batch runs keeps its
// bytes, which reach the draws after its unmap.
TEST_F(D3D11GlBackEnd, AFrameOfCommandsRunsAsOneJobWhenItsResultsAreNeeded) {
    UseColour("PSTint");
    ID3D11Texture2D* copy = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    ID3D11Texture2D* target = Target();
    const D3D11_BUFFER_DESC d = {UINT(4 * sizeof(float)), D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER,
                                 D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* tint = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&d, nullptr, &tint), S_OK);
    Keep(tint);
    m_context->PSSetConstantBuffers(1, 1, &tint);
    Vertices(Quad(-1, -1, 1, 1, 0.5f, {255, 255, 255, 255}));
    auto mapTint = [&] {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(m_context->Map(tint, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        return static_cast<float*>(mapped.pData);
    };
    m_context->Flush();
    const std::uint64_t before = d3d11shim::GlJobs();
    for (UINT i = 0; i < kSize; ++i) {
        const float rgba[4] = {1, i / float(kSize), 0, 1};
        std::memcpy(mapTint(), rgba, sizeof rgba);
        m_context->Unmap(tint, 0);
        const D3D11_VIEWPORT column = {float(i), 0, 1, float(kSize), 0, 1};
        m_context->RSSetViewports(1, &column);
        m_context->Draw(4, 0);
    }
    m_context->CopyResource(copy, target);
    EXPECT_EQ(d3d11shim::GlJobs(), before) << "no job while the frame is recorded";
    m_context->Flush();
    EXPECT_EQ(d3d11shim::GlJobs(), before + 1) << "the frame in one job";
    for (UINT i = 0; i < kSize; i += 5) {
        SCOPED_TRACE(i);
        const Rgba want{255, Rgba::value_type(std::lround(i * 255.f / kSize)), 0, 255};
        ExpectNear(Pixel(copy, i, kSize / 2), want, 1, "the copy of the column drawn before it");
    }

    // Open over a flush, then written and unmapped: the next draw sees it.
    float* open = mapTint();
    m_context->Flush();
    const float blue[4] = {0, 0, 1, 1};
    std::memcpy(open, blue, sizeof blue);
    m_context->Unmap(tint, 0);
    const D3D11_VIEWPORT whole = {0, 0, float(kSize), float(kSize), 0, 1};
    m_context->RSSetViewports(1, &whole);
    m_context->Draw(4, 0);
    EXPECT_EQ(Count(target, {0, 0, 255, 255}), kSize * kSize);
    m_context->ClearState();
}

// A draw into the second mip of a texture writes that level alone, and a
// view of the whole texture samples it there.
TEST_F(D3D11GlBackEnd, ADrawIntoASecondMipWritesThatLevelOnly) {
    D3D11_TEXTURE2D_DESC d{};
    d.Width = d.Height = kSize;
    d.MipLevels = 2;
    d.ArraySize = 1;
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc = {1, 0};
    d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    ID3D11Texture2D* mipped = nullptr;
    ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, &mipped), S_OK);
    Keep(mipped);
    ID3D11RenderTargetView* views[2] = {};
    for (UINT mip = 0; mip < 2; ++mip) {
        D3D11_RENDER_TARGET_VIEW_DESC rd{};
        rd.Format = d.Format;
        rd.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        rd.Texture2D.MipSlice = mip;
        ASSERT_EQ(m_device->CreateRenderTargetView(mipped, &rd, &views[mip]), S_OK);
        Keep(views[mip]);
        const float black[4] = {0, 0, 0, 1};
        m_context->ClearRenderTargetView(views[mip], black);
    }
    UseColour();
    m_context->OMSetRenderTargets(1, &views[1], nullptr);
    const D3D11_VIEWPORT half = {0, 0, float(kSize / 2), float(kSize / 2), 0, 1};
    m_context->RSSetViewports(1, &half);
    DrawQuad(-1, -1, 0, 1, 0.5f, kRed);
    std::vector<unsigned char> level0, level1;
    ASSERT_TRUE(d3d11shim::ReadSubresource(mipped, 0, 0, &level0, nullptr));
    ASSERT_TRUE(d3d11shim::ReadSubresource(mipped, 1, 0, &level1, nullptr));
    ASSERT_EQ(level1.size(), std::size_t(kSize / 2) * (kSize / 2) * 4);
    EXPECT_EQ(Rgba({level1[4], level1[5], level1[6], level1[7]}), kRed) << "mip 1, left";
    const std::size_t right = (kSize / 2 - 1) * 4;
    EXPECT_EQ(Rgba({level1[right], level1[right + 1], level1[right + 2], level1[right + 3]}), kBlack) << "mip 1, right";
    EXPECT_EQ(Rgba({level0[4], level0[5], level0[6], level0[7]}), kBlack) << "mip 0 untouched";

    // The whole texture's view, sampled at its smallest level.
    ID3D11ShaderResourceView* all = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(mipped, nullptr, &all), S_OK);
    Keep(all);
    UseTexture("PSTextureLevel1");
    ID3D11Texture2D* target = Target();
    ID3D11SamplerState* sampler = PointSampler();
    m_context->PSSetShaderResources(2, 1, &all);
    m_context->PSSetSamplers(2, 1, &sampler);
    DrawScreenQuad();
    EXPECT_EQ(Pixel(target, 1, 1), kRed);
    EXPECT_EQ(Pixel(target, kSize - 2, 1), kBlack);
}

// Four samples a pixel: a triangle's edge covers some of them, depth tests
// per sample, and every way of looking at the samples agrees: the GPU's
// resolve, each sample read back, a shader loading them, and a copy of the
// bytes drawn back in and resolved again.
TEST_F(D3D11GlBackEnd, MultisampledTargetsDrawPerSampleAndAgreeEveryWayTheyAreRead) {
    auto multisampled = [&](DXGI_FORMAT format, UINT bind) {
        return Multisampled(format, bind | D3D11_BIND_SHADER_RESOURCE);
    };
    auto colourView = [&](ID3D11Texture2D* t) {
        ID3D11RenderTargetView* rtv = nullptr;
        EXPECT_EQ(m_device->CreateRenderTargetView(t, nullptr, &rtv), S_OK);
        return Keep(rtv);
    };
    auto depthView = [&](ID3D11Texture2D* t) {
        D3D11_DEPTH_STENCIL_VIEW_DESC d{};
        d.Format = DXGI_FORMAT_D32_FLOAT;
        d.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
        ID3D11DepthStencilView* dsv = nullptr;
        EXPECT_EQ(m_device->CreateDepthStencilView(t, &d, &dsv), S_OK);
        return Keep(dsv);
    };
    ID3D11Texture2D* colour = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11Texture2D* depth = multisampled(DXGI_FORMAT_R32_TYPELESS, D3D11_BIND_DEPTH_STENCIL);
    ID3D11RenderTargetView* rtv = colourView(colour);
    ID3D11DepthStencilView* dsv = depthView(depth);
    const float black[4] = {0, 0, 0, 1};
    m_context->ClearRenderTargetView(rtv, black);
    m_context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 0.5f, 0);
    m_context->OMSetRenderTargets(1, &rtv, dsv);
    FullViewport();
    UseColour();
    // Red over the lower-left half, nearer than the clear; green over the
    // right, behind it.
    Vertices(
        std::vector<ColourVertex>{{-1, 1, 0.25f, 1, 0, 0, 1}, {1, -1, 0.25f, 1, 0, 0, 1}, {-1, -1, 0.25f, 1, 0, 0, 1}});
    m_context->Draw(3, 0);
    DrawQuad(0, -1, 1, 1, 0.75f, kGreen);

    ID3D11Texture2D* resolved = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    m_context->ResolveSubresource(resolved, 0, colour, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    std::vector<unsigned char> samples[kSamples], depths[kSamples];
    for (UINT q = 0; q < kSamples; ++q) {
        ASSERT_TRUE(d3d11shim::ReadSubresource(colour, 0, q, &samples[q], nullptr));
        ASSERT_TRUE(d3d11shim::ReadSubresource(depth, 0, q, &depths[q], nullptr));
        ASSERT_EQ(samples[q].size(), std::size_t(kSize) * kSize * 4);
    }
    UINT edge = 0;
    for (UINT y = 0; y < kSize; ++y) {
        for (UINT x = 0; x < kSize; ++x) {
            const std::size_t at = (std::size_t(y) * kSize + x) * 4;
            UINT red = 0;
            for (UINT q = 0; q < kSamples; ++q) {
                const Rgba s = {samples[q][at], samples[q][at + 1], samples[q][at + 2], samples[q][at + 3]};
                ASSERT_TRUE(s == kRed || s == kBlack) << "sample " << q << " at " << x << "," << y;
                float z;
                std::memcpy(&z, depths[q].data() + at, 4);
                EXPECT_FLOAT_EQ(z, s == kRed ? 0.25f : 0.5f) << "depth sample " << q << " at " << x << "," << y;
                red += s == kRed;
            }
            edge += red != 0 && red != kSamples;
            ExpectNear(Pixel(resolved, x, y), {Rgba::value_type(255 * red / kSamples), 0, 0, 255}, 1, "resolved");
        }
    }
    EXPECT_GE(edge, kSize / 2) << "the diagonal's pixels are partly covered";
    EXPECT_EQ(Pixel(resolved, 0, kSize - 1), kRed);
    EXPECT_EQ(Pixel(resolved, kSize - 1, 0), kBlack);

    {
        SCOPED_TRACE("a shader loads the depth samples the draws wrote");
        D3D11_SHADER_RESOURCE_VIEW_DESC sd{};
        sd.Format = DXGI_FORMAT_R32_FLOAT;
        sd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
        ID3D11ShaderResourceView* srv = nullptr;
        ASSERT_EQ(m_device->CreateShaderResourceView(depth, &sd, &srv), S_OK);
        Keep(srv);
        // Drawn again first (depth only), so the samples are the GPU's, not
        // yet read back.
        m_context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 0.5f, 0);
        m_context->OMSetRenderTargets(0, nullptr, dsv);
        UseColour();
        DrawQuad(-1, -1, 0, 1, 0.25f, kRed);
        UseTexture("PSDepthSamples");
        ID3D11Texture2D* target = Target();
        m_context->PSSetShaderResources(0, 1, &srv);
        DrawScreenQuad();
        EXPECT_EQ(Pixel(target, 1, 1), Rgba({64, 64, 64, 64})) << "the near quad's 0.25 in every sample";
        EXPECT_EQ(Pixel(target, kSize - 2, 1), Rgba({128, 128, 128, 128})) << "the clear's 0.5";
        ID3D11ShaderResourceView* none = nullptr;
        m_context->PSSetShaderResources(0, 1, &none);
    }
    {
        SCOPED_TRACE("the samples' bytes copied to another texture reach its GPU copy");
        ID3D11Texture2D* copy = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        m_context->CopyResource(copy, colour);
        ID3D11Texture2D* again = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
        m_context->ResolveSubresource(again, 0, copy, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x) ExpectNear(Pixel(again, x, y), Pixel(resolved, x, y), 1, "resolved copy");
    }
}

// Eight samples, more than llvmpipe takes: the target is still drawn (with
// the driver's most), resolved, and each of its samples reads back.
TEST_F(D3D11GlBackEnd, MoreSamplesThanTheDriverTakesStillDraw) {
    constexpr UINT kEight = 8;
    ID3D11Texture2D* colour = Multisampled(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET, kEight);
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(colour, nullptr, &rtv), S_OK);
    Keep(rtv);
    const float black[4] = {0, 0, 0, 1};
    m_context->ClearRenderTargetView(rtv, black);
    m_context->OMSetRenderTargets(1, &rtv, nullptr);
    FullViewport();
    UseColour();
    DrawQuad(-1, -1, 0, 1, 0.5f, kRed);
    ID3D11Texture2D* resolved = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    m_context->ResolveSubresource(resolved, 0, colour, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(Pixel(resolved, 1, 1), kRed);
    EXPECT_EQ(Pixel(resolved, kSize - 2, 1), kBlack);
    for (UINT q = 0; q < kEight; ++q) {
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(d3d11shim::ReadSubresource(colour, 0, q, &bytes, nullptr));
        EXPECT_EQ(Rgba({bytes[4], bytes[5], bytes[6], bytes[7]}), kRed) << "sample " << q;
        const std::size_t right = (kSize - 2) * 4;
        EXPECT_EQ(Rgba({bytes[right], bytes[right + 1], bytes[right + 2], bytes[right + 3]}), kBlack) << "sample " << q;
    }
}

// A multisampled depth-stencil target's samples come back with their depth
// and stencil, and go back in: copied to another texture, the copy's depth
// and stencil tests pass and fail where the first target's were drawn.
TEST_F(D3D11GlBackEnd, MultisampledDepthAndStencilGoBothWays) {
    auto multisampled = [&](DXGI_FORMAT format, UINT bind) { return Multisampled(format, bind); };
    auto depthView = [&](ID3D11Texture2D* t) {
        ID3D11DepthStencilView* dsv = nullptr;
        EXPECT_EQ(m_device->CreateDepthStencilView(t, nullptr, &dsv), S_OK);
        return Keep(dsv);
    };
    auto depthState = [&](bool depth, D3D11_COMPARISON_FUNC stencil, D3D11_STENCIL_OP pass) {
        D3D11_DEPTH_STENCIL_DESC dd{};
        dd.DepthEnable = depth;
        dd.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
        dd.DepthFunc = D3D11_COMPARISON_LESS;
        dd.StencilEnable = stencil != D3D11_COMPARISON_NEVER;
        dd.StencilReadMask = dd.StencilWriteMask = 0xFF;
        dd.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, pass, stencil};
        dd.BackFace = dd.FrontFace;
        ID3D11DepthStencilState* state = nullptr;
        EXPECT_EQ(m_device->CreateDepthStencilState(&dd, &state), S_OK);
        return Keep(state);
    };
    ID3D11Texture2D* first = multisampled(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    ID3D11DepthStencilView* firstView = depthView(first);
    m_context->ClearDepthStencilView(firstView, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
    m_context->OMSetRenderTargets(0, nullptr, firstView);
    FullViewport();
    UseColour();
    m_context->OMSetDepthStencilState(depthState(true, D3D11_COMPARISON_ALWAYS, D3D11_STENCIL_OP_REPLACE), 7);
    DrawQuad(-1, -1, 0, 1, 0.25f, kBlack);
    for (UINT q = 0; q < kSamples; ++q) {
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(d3d11shim::ReadSubresource(first, 0, q, &bytes, nullptr));
        ASSERT_EQ(bytes.size(), std::size_t(kSize) * kSize * 4);
        for (UINT x : {0u, kSize - 1}) {
            std::uint32_t v;
            std::memcpy(&v, bytes.data() + x * 4, 4);
            const bool left = x == 0;
            EXPECT_NEAR(double(v & 0xFFFFFF) / 0xFFFFFF, left ? 0.25 : 1.0, 1e-6) << "depth, sample " << q;
            if (HasFailure()) return;
            EXPECT_EQ(v >> 24, left ? 7u : 0u) << "stencil, sample " << q;
        }
    }

    ID3D11Texture2D* second = multisampled(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    m_context->CopyResource(second, first);
    ID3D11Texture2D* colour = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(colour, nullptr, &rtv), S_OK);
    Keep(rtv);
    const float black[4] = {0, 0, 0, 1};
    m_context->ClearRenderTargetView(rtv, black);
    m_context->OMSetRenderTargets(1, &rtv, depthView(second));
    // Green where the stencil is 7, whatever the depth; then blue where the
    // depth is still the clear's.
    m_context->OMSetDepthStencilState(depthState(false, D3D11_COMPARISON_EQUAL, D3D11_STENCIL_OP_KEEP), 7);
    DrawQuad(-1, -1, 1, 1, 0.5f, kGreen);
    m_context->OMSetDepthStencilState(depthState(true, D3D11_COMPARISON_NEVER, D3D11_STENCIL_OP_KEEP), 0);
    DrawQuad(-1, -1, 1, 1, 0.5f, kBlue);
    m_context->OMSetDepthStencilState(nullptr, 0);
    ID3D11Texture2D* resolved = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    m_context->ResolveSubresource(resolved, 0, colour, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(Pixel(resolved, 1, 1), kGreen) << "the copied stencil";
    EXPECT_EQ(Pixel(resolved, kSize - 2, 1), kBlue) << "the copied depth";
}

// Views of one typeless texture in three formats see the same texels: an
// sRGB target encodes what it is given, a plain view samples the encoded
// bytes and an integer view loads them as they lie.
TEST_F(D3D11GlBackEnd, TypelessViewsInOtherFormatsSeeTheSameTexels) {
    ID3D11Texture2D* typeless =
        Texture(DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    auto view = [&](DXGI_FORMAT format) {
        D3D11_SHADER_RESOURCE_VIEW_DESC d{};
        d.Format = format;
        d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        d.Texture2D = {0, 1};
        ID3D11ShaderResourceView* srv = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(typeless, &d, &srv), S_OK);
        return Keep(srv);
    };
    D3D11_RENDER_TARGET_VIEW_DESC rd{};
    rd.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    rd.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    ID3D11RenderTargetView* srgb = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(typeless, &rd, &srgb), S_OK);
    Keep(srgb);
    const float black[4] = {0, 0, 0, 1};
    m_context->ClearRenderTargetView(srgb, black);
    m_context->OMSetRenderTargets(1, &srgb, nullptr);
    FullViewport();
    UseColour();
    DrawQuad(-1, -1, 1, 1, 0.5f, {128, 64, 0, 255});  // linear 0.5 and 0.25: 188 and 137 encoded
    const Rgba encoded = {188, 137, 0, 255};

    struct Case {
        const char* name;
        DXGI_FORMAT format;
        UINT slot;
        const char* pixel;
    };
    for (const Case c : {Case{"plain view sampled", DXGI_FORMAT_R8G8B8A8_UNORM, 2, "PSTexture"},
                         Case{"integer view loaded", DXGI_FORMAT_R8G8B8A8_UINT, 3, "PSRaw"}}) {
        SCOPED_TRACE(c.name);
        UseTexture(c.pixel);
        ID3D11Texture2D* target = Target();
        ID3D11ShaderResourceView* srv = view(c.format);
        ID3D11SamplerState* sampler = PointSampler();
        m_context->PSSetShaderResources(c.slot, 1, &srv);
        m_context->PSSetSamplers(2, 1, &sampler);
        DrawScreenQuad();
        ID3D11ShaderResourceView* none = nullptr;
        m_context->PSSetShaderResources(c.slot, 1, &none);
        ExpectNear(Pixel(target, 3, 3), encoded, 1, c.name);
    }
    ExpectNear(Pixel(typeless, 3, 3), encoded, 1, "the bytes");
}

// A draw repeated with nothing changed takes nothing from the engine's
// heap (the driver's own allocations are its business): no upload, no new
// record of drawn texels, no job copied for the render thread.
TEST_F(D3D11GlBackEnd, ARepeatedDrawTakesNoHeapBlocks) {
    UseColour();
    ID3D11Texture2D* target = Target();
    DrawQuad(-1, -1, 0, 1, 0.5f, kRed);
    m_context->Draw(4, 0);  // warm: the copies, the program and the record exist
    tavik::s64 blocks = -1;
    {
        tavik::test::HeapBlockCount count;
        m_context->Draw(4, 0);
        blocks = count.Stop();
    }
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(Pixel(target, 1, 1), kRed);
}

// A steady frame as the game's: a clear, draws each after a discarded
// constant write, a GPU copy of what was drawn and a flush; once warm it
// takes nothing from the heap.
TEST_F(D3D11GlBackEnd, ASteadyFrameOfClearsMapsDrawsAndCopiesTakesNoHeapBlocks) {
    UseColour("PSTint");
    ID3D11Texture2D* target = Target();
    ID3D11Texture2D* copy = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    const D3D11_BUFFER_DESC d = {
        4 * sizeof(float), D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* cb = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&d, nullptr, &cb), S_OK);
    Keep(cb);
    m_context->PSSetConstantBuffers(1, 1, &cb);
    Vertices(Quad(-1, -1, 1, 1, 0.5f, {255, 255, 255, 255}));
    ID3D11RenderTargetView* rtv = nullptr;
    m_context->OMGetRenderTargets(1, &rtv, nullptr);
    ASSERT_TRUE(rtv);
    Keep(rtv);
    constexpr UINT kDraws = 8;
    auto frame = [&] {
        const float black[4] = {0, 0, 0, 1};
        m_context->ClearRenderTargetView(rtv, black);
        for (UINT i = 0; i < kDraws; ++i) {
            D3D11_MAPPED_SUBRESOURCE mapped{};
            if (m_context->Map(cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) != S_OK) return;
            const float tint[4] = {1, float(i) / kDraws, 0, 1};
            std::memcpy(mapped.pData, tint, sizeof tint);
            m_context->Unmap(cb, 0);
            const D3D11_VIEWPORT column = {float(i), 0, 1, float(kSize), 0, 1};
            m_context->RSSetViewports(1, &column);
            m_context->Draw(4, 0);
        }
        m_context->CopyResource(copy, target);
        m_context->Flush();
    };
    for (int warm = 0; warm < 3; ++warm) frame();
    tavik::s64 blocks = -1;
    {
        tavik::test::HeapBlockCount count;
        frame();
        blocks = count.Stop();
    }
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(Pixel(copy, 0, 1), kRed) << "the frame's first draw, copied";
    EXPECT_EQ(Pixel(copy, kDraws, 1), kBlack) << "the clear, past the draws";
}

}  // namespace
