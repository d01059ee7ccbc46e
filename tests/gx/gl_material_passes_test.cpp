// The sample programs (data/shaders) on the stand-in's GL back end, each on
// a small scene: the materials under a top-down camera over a plane at
// y = 0, lit by their sun and sky light, with the cascaded shadows drawn by
// the depth program from an orthographic light; the atmosphere's cache.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d11/d3d11.h"
#include "gl_device_fixture.h"
#include "gl_material_constants.h"

namespace gl_material_passes {

using d3d11shim::ComponentType;
using d3d11shim::ShaderType;

constexpr UINT kSize = 64;        // the view: world x and z from -1 to 1
constexpr UINT kShadowSize = 64;  // the shadow slice: light x and y from -2 to 2

using Vertex = tavik::test::MaterialVertex;
using tavik::test::Camera;
using tavik::test::kIdentity;
using tavik::test::Matrix;
using tavik::test::Object;

struct Shadow {
    Matrix cascades[4]{};
    float bias[4]{};
};
static_assert(sizeof(Shadow) == 272);

// Looking down the y axis: world x to the right, world z up the screen.
constexpr Matrix kTopDown = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1};

// The sun the scenes are lit by, up and towards +x.
const float kSun[3] = {0.5f / std::sqrt(1.25f), 1.0f / std::sqrt(1.25f), 0.0f};

// World to the light's space as the pipeline's cascades are: x and y across
// the light over [-2, 2], z the depth, larger towards the sun.
Matrix LightCascade() {
    const float s[3] = {kSun[0], kSun[1], kSun[2]};
    const float lx[3] = {s[1], -s[0], 0}, ly[3] = {0, 0, 1};
    Matrix m{};
    for (int i = 0; i < 3; ++i) {
        m[4 * i + 0] = lx[i] / 2;
        m[4 * i + 1] = ly[i] / 2;
        m[4 * i + 2] = s[i] / 10;
    }
    m[14] = 0.5f;
    m[15] = 1;
    return m;
}

// A square at height y over x and z in [x0, x1] x [z0, z1], as a strip.
std::vector<Vertex> Square(float x0, float z0, float x1, float z1, float y, float u1 = 1, float v1 = 1) {
    return {{x0, y, z1, 0, 0}, {x1, y, z1, u1, 0}, {x0, y, z0, 0, v1}, {x1, y, z0, u1, v1}};
}

class GlMaterialPasses : public tavik::test::GlSampleProgramTest {
protected:
    void SetUp() override {
        GlSampleProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        BindMaterialVertices();
        // The scene lights' occlusion entry as the pipeline gives it with the
        // occlusion off: its one white texel, which every pixel reads.
        ID3D11ShaderResourceView* occlusion = Picture(1, {{255, 255, 255, 255}});
        m_context->PSSetShaderResources(21, 1, &occlusion);
        // The probe at the scene lights' first entry: an even grey sky.
        UseSky({2, 2, 2, 1});
    }

    std::vector<unsigned char> Code(const char* file, const char* entry, ShaderType type, bool inputs = true,
                                    std::vector<std::string> defines = {}) {
        if (type != ShaderType::Vertex || !inputs) return SampleCode(file, entry, type, {}, std::move(defines));
        return SampleCode(file, entry, type,
                          {{"POSITION", 0, ComponentType::Float, 3}, {"TEXCOORD", 0, ComponentType::Float, 2}});
    }
    // The materials' vertex program (object.hlsli) and its layout.
    void BindMaterialVertices() {
        const auto vs = Code("material.hlsl", "VSMaterial", ShaderType::Vertex);
        ID3D11VertexShader* v = nullptr;
        ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &v), S_OK);
        const D3D11_INPUT_ELEMENT_DESC e[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        ID3D11InputLayout* l = nullptr;
        ASSERT_EQ(m_device->CreateInputLayout(e, 2, vs.data(), vs.size(), &l), S_OK);
        m_context->VSSetShader(Keep(v), nullptr, 0);
        m_context->IASetInputLayout(Keep(l));
        Object object{kIdentity, kIdentity, kIdentity, {}};
        ID3D11Buffer* b = ConstantBuffer(&object, sizeof object);
        m_context->VSSetConstantBuffers(1, 1, &b);
    }
    void UsePixelProgram(const char* entry, std::vector<std::string> defines = {}) {
        ID3D11PixelShader* p = nullptr;
        if (entry) {
            const auto ps = Code("material.hlsl", entry, ShaderType::Pixel, true, std::move(defines));
            ASSERT_EQ(m_device->CreatePixelShader(ps.data(), ps.size(), nullptr, &p), S_OK);
        }
        m_context->PSSetShader(Keep(p), nullptr, 0);
    }
    // A screen pass: the screen triangle (quad.hlsl) with the pixel program
    // given, no vertices bound.
    void UseScreenProgram(const char* file, const char* entry) {
        const auto vs = Code("quad.hlsl", "VSQuad", ShaderType::Vertex, false);
        const auto ps = Code(file, entry, ShaderType::Pixel);
        ID3D11VertexShader* v = nullptr;
        ID3D11PixelShader* p = nullptr;
        EXPECT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &v), S_OK);
        EXPECT_EQ(m_device->CreatePixelShader(ps.data(), ps.size(), nullptr, &p), S_OK);
        m_context->VSSetShader(Keep(v), nullptr, 0);
        m_context->PSSetShader(Keep(p), nullptr, 0);
        m_context->IASetInputLayout(nullptr);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    }
    // A float target of size texels square, bound with its viewport, and
    // its texels once drawn (empty, with a failure, when unreadable).
    using Texel = std::array<float, 4>;
    ID3D11Texture2D* FloatTarget(UINT size) {
        ID3D11Texture2D* target = Texture(size, DXGI_FORMAT_R32G32B32A32_FLOAT,
                                          D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        ID3D11RenderTargetView* rtv = nullptr;
        EXPECT_EQ(m_device->CreateRenderTargetView(target, nullptr, &rtv), S_OK);
        Keep(rtv);
        m_context->OMSetRenderTargets(1, &rtv, nullptr);
        Viewport(size);
        return target;
    }
    static std::vector<Texel> Floats(ID3D11Texture2D* target, UINT size) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(d3d11shim::ReadSubresource(target, 0, 0, &bytes, nullptr));
        std::vector<Texel> texels(std::size_t(size) * size);
        if (bytes.size() < texels.size() * sizeof(Texel)) {
            ADD_FAILURE() << "the target read back " << bytes.size() << " bytes";
            return {};
        }
        std::memcpy(texels.data(), bytes.data(), texels.size() * sizeof(Texel));
        return texels;
    }
    // The view's constants at b0 of both stages.
    void UseCamera(const Matrix& viewProjection) {
        Camera c{};
        c.viewProjection = viewProjection;
        const float position[4] = {0, 10, 0, 1};
        for (int i = 0; i < 4; ++i) c.cameraPosition[i] = position[i];
        for (int i = 0; i < 3; ++i) c.sunDirection[i] = kSun[i];
        ID3D11Buffer* b = ConstantBuffer(&c, sizeof c);
        m_context->VSSetConstantBuffers(0, 1, &b);
        m_context->PSSetConstantBuffers(0, 1, &b);
    }
    void Draw(const std::vector<Vertex>& v) {
        Vertices(v);
        m_context->Draw(UINT(v.size()), 0);
    }
    void Viewport(UINT size) {
        const D3D11_VIEWPORT vp = {0, 0, float(size), float(size), 0, 1};
        m_context->RSSetViewports(1, &vp);
    }

    ID3D11Texture2D* Texture(UINT size, DXGI_FORMAT format, UINT bind, const D3D11_SUBRESOURCE_DATA* init = nullptr,
                             UINT slices = 1) {
        return SquareTexture(size, format, bind, init, slices);
    }

    // The shadow array as the pipeline makes it: typeless depth, a slice
    // drawn through its own depth view, the whole array read through a
    // float view; the casters are drawn into the slice by the depth program
    // (no pixel program) through the light's cascade, nearest the sun kept.
    // The other slices are left as they are.
    ID3D11ShaderResourceView* ShadowSlice(const std::vector<std::vector<Vertex>>& casters, UINT slices = 1,
                                          UINT slice = 0) {
        ID3D11Texture2D* t = Texture(kShadowSize, DXGI_FORMAT_R32_TYPELESS,
                                     D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE, nullptr, slices);
        D3D11_DEPTH_STENCIL_VIEW_DESC dv{};
        dv.Format = DXGI_FORMAT_D32_FLOAT;
        dv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
        dv.Texture2DArray.FirstArraySlice = slice;
        dv.Texture2DArray.ArraySize = 1;
        ID3D11DepthStencilView* dsv = nullptr;
        EXPECT_EQ(m_device->CreateDepthStencilView(t, &dv, &dsv), S_OK);
        Keep(dsv);
        D3D11_DEPTH_STENCIL_DESC ds{};
        ds.DepthEnable = 1;
        ds.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
        ds.DepthFunc = D3D11_COMPARISON_GREATER_EQUAL;
        ds.FrontFace = ds.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                      D3D11_COMPARISON_ALWAYS};
        ID3D11DepthStencilState* state = nullptr;
        EXPECT_EQ(m_device->CreateDepthStencilState(&ds, &state), S_OK);
        m_context->OMSetDepthStencilState(Keep(state), 0);
        m_context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 0.0f, 0);
        m_context->OMSetRenderTargets(0, nullptr, dsv);
        Viewport(kShadowSize);
        UseCamera(LightCascade());
        UsePixelProgram(nullptr);
        for (const auto& caster : casters) Draw(caster);
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
        m_context->OMSetDepthStencilState(nullptr, 0);

        D3D11_SHADER_RESOURCE_VIEW_DESC sv{};
        sv.Format = DXGI_FORMAT_R32_FLOAT;
        sv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
        sv.Texture2DArray.MipLevels = 1;
        sv.Texture2DArray.ArraySize = slices;
        ID3D11ShaderResourceView* srv = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(t, &sv, &srv), S_OK);
        return Keep(srv);
    }
    // The probe cube at t16 as one radiance over every direction.
    using Radiance = std::array<float, 4>;
    void UseSky(const Radiance& sky) {
        const std::vector<Radiance> faces(6, sky);
        ID3D11ShaderResourceView* cube = Cube(1, DXGI_FORMAT_R32G32B32A32_FLOAT, sizeof(Radiance), faces.data());
        m_context->PSSetShaderResources(16, 1, &cube);
    }
    ID3D11ShaderResourceView* Picture(UINT size, const std::vector<std::array<unsigned char, 4>>& texels) {
        const D3D11_SUBRESOURCE_DATA init = {texels.data(), size * 4, 0};
        ID3D11Texture2D* t = Texture(size, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, &init);
        ID3D11ShaderResourceView* srv = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(t, nullptr, &srv), S_OK);
        return Keep(srv);
    }

    // A cube of six faces, size texels square, the faces' texels one after
    // another, read as an array of one cube as the probes are.
    ID3D11ShaderResourceView* Cube(UINT size, DXGI_FORMAT format, UINT texelBytes, const void* faces) {
        D3D11_SUBRESOURCE_DATA init[6];
        for (UINT f = 0; f < 6; ++f)
            init[f] = {static_cast<const unsigned char*>(faces) + f * size * size * texelBytes, size * texelBytes, 0};
        D3D11_TEXTURE2D_DESC d{};
        d.Width = d.Height = size;
        d.MipLevels = 1;
        d.ArraySize = 6;
        d.Format = format;
        d.SampleDesc = {1, 0};
        d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
        ID3D11Texture2D* cube = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, init, &cube), S_OK);
        if (!cube) return nullptr;
        Keep(cube);
        D3D11_SHADER_RESOURCE_VIEW_DESC sv{};
        sv.Format = format;
        sv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
        sv.TextureCubeArray = {0, 1, 0, 1};
        ID3D11ShaderResourceView* srv = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(cube, &sv, &srv), S_OK);
        return Keep(srv);
    }

    // The plane under the top-down camera through PSTextured, its albedo the
    // picture given (white without), its diffuse dark enough that the lit
    // colour stays below 1, and the shadow array at t8 when given, its
    // cascade's slice the one drawn.
    ID3D11Texture2D* DrawPlane(ID3D11ShaderResourceView* albedo, ID3D11ShaderResourceView* shadow, UINT cascade = 0,
                               std::vector<std::string> defines = {}) {
        ID3D11Texture2D* target =
            Texture(kSize, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        ID3D11RenderTargetView* rtv = nullptr;
        EXPECT_EQ(m_device->CreateRenderTargetView(target, nullptr, &rtv), S_OK);
        Keep(rtv);
        const float black[4] = {0, 0, 0, 1};
        m_context->ClearRenderTargetView(rtv, black);
        m_context->OMSetRenderTargets(1, &rtv, nullptr);
        Viewport(kSize);
        UseCamera(kTopDown);
        UsePixelProgram("PSTextured", std::move(defines));

        const float diffuse[4] = {0.08f, 0.08f, 0.08f, 1};
        ID3D11Buffer* material = ConstantBuffer(diffuse, sizeof diffuse);
        m_context->PSSetConstantBuffers(2, 1, &material);
        Shadow constants;
        if (shadow) constants.cascades[cascade] = LightCascade();
        ID3D11Buffer* shadowBuffer = ConstantBuffer(&constants, sizeof constants);
        m_context->PSSetConstantBuffers(7, 1, &shadowBuffer);
        if (!albedo) albedo = Picture(1, {{255, 255, 255, 255}});
        m_context->PSSetShaderResources(0, 1, &albedo);
        if (shadow) m_context->PSSetShaderResources(8, 1, &shadow);
        D3D11_SAMPLER_DESC sd{};
        sd.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sd.MaxLOD = D3D11_FLOAT32_MAX;
        ID3D11SamplerState* sampler = nullptr;
        EXPECT_EQ(m_device->CreateSamplerState(&sd, &sampler), S_OK);
        m_context->PSSetSamplers(0, 1, &sampler);
        Keep(sampler);
        Draw(Square(-1, -1, 1, 1, 0));
        return target;
    }

    static std::vector<unsigned char> Pixels(ID3D11Texture2D* t) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(d3d11shim::ReadSubresource(t, 0, 0, &bytes, nullptr));
        bytes.resize(kSize * kSize * 4);
        return bytes;
    }

};

// Pixel columns and rows of world x and z under the top-down camera.
int Column(float x) { return int(std::lround((x + 1) / 2 * kSize)); }
int Row(float z) { return int(std::lround((1 - z) / 2 * kSize)); }

// A square a metre over the plane (off centre, so a flipped slice would
// show) shades it where the light's projection puts it, half a metre away
// from the sun, to within a texel of the shadow slice (half a pixel here)
// and the taps' blend: everywhere else the plane takes the sun. The shaded
// plane keeps its sky light. The same from a later slice of an array whose
// other slices were never drawn, as the cascades a view leaves out.
TEST_F(GlMaterialPasses, ShadowCasterDarkensTheRegionTheLightProjects) {
    const float x0 = -0.25f, x1 = 0.25f, z0 = -0.1f, z1 = 0.4f, height = 1;
    const std::vector<unsigned char> lit = Pixels(DrawPlane(nullptr, nullptr));
    const float offset = height * kSun[0] / kSun[1];
    const int left = Column(x0 - offset), right = Column(x1 - offset), top = Row(z1), bottom = Row(z0);
    const unsigned char sunlit = lit[(kSize / 2 * kSize + kSize / 2) * 4 + 1];
    ASSERT_GT(sunlit, 60) << "the plane is lit";
    for (std::size_t at = 1; at < lit.size(); at += 4) EXPECT_EQ(lit[at], sunlit) << "without shadows the plane is even";
    struct Case {
        const char* what;
        UINT slices, slice;
    };
    for (const Case c : {Case{"one slice", 1, 0}, Case{"slice 2 of 4", 4, 2}}) {
        SCOPED_TRACE(c.what);
        ID3D11ShaderResourceView* shadow = ShadowSlice({Square(x0, z0, x1, z1, height)}, c.slices, c.slice);
        const std::vector<unsigned char> shaded = Pixels(DrawPlane(nullptr, shadow, c.slice));
        int wrong = 0;
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x) {
                const std::size_t at = (std::size_t(y) * kSize + x) * 4 + 1;
                const bool inside = x >= left + 2 && x < right - 2 && y >= top + 2 && y < bottom - 2;
                const bool outside = x < left - 2 || x >= right + 2 || y < top - 2 || y >= bottom + 2;
                if (inside) {
                    wrong += shaded[at] > sunlit / 2;
                    EXPECT_GT(shaded[at], 10) << "the sky still lights the shade";
                }
                if (outside) wrong += shaded[at] != sunlit;
            }
        EXPECT_EQ(wrong, 0) << "pixels off the predicted shadow of columns " << left << " to " << right << ", rows "
                            << top << " to " << bottom;
    }
}

// The textured material shows its albedo's texels, each times the light
// (under a black sky, so the sheen adds no grey).
TEST_F(GlMaterialPasses, TexturedPlaneShowsItsTexels) {
    UseSky({0, 0, 0, 1});
    ID3D11ShaderResourceView* picture =
        Picture(2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}});
    const std::vector<unsigned char> p = Pixels(DrawPlane(picture, nullptr));
    auto at = [&](int x, int y, int channel) { return p[(std::size_t(y) * kSize + x) * 4 + channel]; };
    const int q = kSize / 4, r = 3 * kSize / 4;
    struct Case {
        const char* texel;
        int x, y, channel;
    };
    for (const Case& c : {Case{"red, top left", q, q, 0}, Case{"green, top right", r, q, 1},
                          Case{"blue, bottom left", q, r, 2}}) {
        SCOPED_TRACE(c.texel);
        for (int channel = 0; channel < 3; ++channel) {
            if (channel == c.channel) {
                EXPECT_GT(at(c.x, c.y, channel), 60);
            } else {
                EXPECT_EQ(at(c.x, c.y, channel), 0);
            }
        }
    }
    for (int channel = 0; channel < 3; ++channel) EXPECT_GT(at(r, r, channel), 60) << "white, bottom right";
}

// The textured material takes its sky light and sheen from the probe cube
// at t16 (the scene lights' first entry): over a black sky it is lit by the
// sun alone, and each channel of a coloured sky adds that channel's
// radiance times one share, the same for every channel and every sky (its
// albedo's diffuse share of the sky light plus the sheen seen head-on).
TEST_F(GlMaterialPasses, TexturedPlaneIsLitByTheProbeCube) {
    auto underSky = [&](const Radiance& sky) {
        UseSky(sky);
        const std::vector<unsigned char> p = Pixels(DrawPlane(nullptr, nullptr));
        const std::size_t at = (kSize / 2 * kSize + kSize / 2) * 4;
        return std::array<float, 3>{p[at] / 255.0f, p[at + 1] / 255.0f, p[at + 2] / 255.0f};
    };
    const auto sunOnly = underSky({0, 0, 0, 1});
    const auto white = underSky({2, 2, 2, 1});
    const float share = (white[1] - sunOnly[1]) / 2;
    EXPECT_GT(share, 0.02f) << "the sky lights the plane";
    constexpr float kWithin = 3 / 255.0f;
    for (const Radiance& sky : {Radiance{2, 2, 2, 1}, Radiance{4, 0, 0, 1}, Radiance{0, 1, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << "sky " << sky[0] << ", " << sky[1] << ", " << sky[2]);
        const auto lit = underSky(sky);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(lit[c], sunOnly[c] + sky[c] * share, kWithin) << "channel " << c;
    }
}

// A vehicle's textured material (PROBE_LIGHTING, its nodes' option) takes
// the light from around from its dynamic probe at t12 ("Vehicle Lighting")
// where the probe's points cover the direction along the normal: under a
// black sky the plane rises by the probe's colour, channel by channel in
// its proportions, as far as the probe's alpha covers it; where no point
// lies (alpha 0) the sky's light stands, as without the probe.
TEST_F(GlMaterialPasses, TheVehicleProbesColourReachesTheLitSurface) {
    UseSky({0, 0, 0, 1});
    auto centre = [&](ID3D11Texture2D* t) {
        const std::vector<unsigned char> p = Pixels(t);
        const std::size_t at = (kSize / 2 * kSize + kSize / 2) * 4;
        return std::array<float, 3>{p[at] / 255.0f, p[at + 1] / 255.0f, p[at + 2] / 255.0f};
    };
    const auto sunOnly = centre(DrawPlane(nullptr, nullptr));
    auto withProbe = [&](const Radiance& around) {
        const std::vector<Radiance> texels(4 * 4, around);
        const D3D11_SUBRESOURCE_DATA init = {texels.data(), 4 * sizeof(Radiance), 0};
        ID3D11ShaderResourceView* probe = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(
                      Texture(4, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_SHADER_RESOURCE, &init), nullptr, &probe),
                  S_OK);
        m_context->PSSetShaderResources(12, 1, &probe);
        Keep(probe);
        return centre(DrawPlane(nullptr, nullptr, 0, {"PROBE_LIGHTING"}));
    };
    const auto covered = withProbe({4, 1, 0, 1});
    const float red = covered[0] - sunOnly[0];
    EXPECT_GT(red, 0.1f) << "the probe's red reaches the plane";
    EXPECT_NEAR(covered[1] - sunOnly[1], red / 4, 3 / 255.0f);
    EXPECT_NEAR(covered[2], sunOnly[2], 1 / 255.0f);
    const auto half = withProbe({4, 1, 0, 0.5f});
    EXPECT_NEAR(half[0] - sunOnly[0], red / 2, 3 / 255.0f) << "as far as the points cover the direction";
    const auto uncovered = withProbe({4, 1, 0, 0});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(uncovered[c], sunOnly[c], 1 / 255.0f) << "channel " << c;
    UseSky({0, 1, 2, 1});
    const auto skyOnly = centre(DrawPlane(nullptr, nullptr));
    const auto skyThroughProbe = withProbe({4, 1, 0, 0});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(skyThroughProbe[c], skyOnly[c], 1 / 255.0f) << "channel " << c;
}

// The atmosphere cache drawn by PSAtmosCache with the default atmosphere
// and the sun given, into a square of texels read back as four floats each
// (u the azimuth round y, v from up to down).
class GlAtmosphereCache : public GlMaterialPasses {
protected:
    std::vector<Texel> DrawCache(UINT size, const float sun[3], float cacheHeight, float cacheDistance) {
        ID3D11Texture2D* target = FloatTarget(size);
        UseScreenProgram("atmosphere.hlsl", "PSAtmosCache");
        const float sky[20] = {sun[0],  sun[1],  sun[2], 50 * 6.2831855f, cacheHeight, cacheDistance, 6360000,
                               6420000, 5.5e-6f, 1.3e-5f, 2.24e-5f,       7994,        21e-6f,        21e-6f,
                               21e-6f,  1200,    0};
        ID3D11Buffer* constants = ConstantBuffer(sky, sizeof sky);
        m_context->PSSetConstantBuffers(2, 1, &constants);
        m_context->Draw(3, 0);
        return Floats(target, size);
    }
};

// The fog slice: light scattered over its first kilometre towards an
// observer at the ground. Looking towards the sun, low over the horizon,
// the haze scatters the most; the transmittance is the same either way.
TEST_F(GlAtmosphereCache, FogSliceScattersMostTowardsTheSun) {
    constexpr UINT kWidth = 16;
    // The sun towards +x (azimuth 0), 10 degrees up.
    const float sun[3] = {std::cos(0.1745f), std::sin(0.1745f), 0};
    const auto texels = DrawCache(kWidth, sun, 0, 1000);
    ASSERT_FALSE(texels.empty());
    // A row just over the horizon: towards the sun at the first column,
    // away from it half way round.
    const UINT row = kWidth / 2 - 2;
    const Texel towards = texels[row * kWidth], away = texels[row * kWidth + kWidth / 2];
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(away[c], 0.0f) << "channel " << c;
        EXPECT_GT(towards[c], 2 * away[c]) << "channel " << c;
    }
    EXPECT_GT(towards[3], 0.5f);
    EXPECT_LT(towards[3], 1.0f);
    EXPECT_NEAR(towards[3], away[3], 1e-3f);
    // Air scatters blue the most: away from the sun the haze is bluish.
    EXPECT_GT(away[2], away[0]);
}

// The sky cache seen from 2000 m under the default sun, nine degrees up:
// just over the horizon, beside and away from the sun, the sky is a pale
// blue-white, as the full integral gives it (its red under 1.16 times its
// blue a degree up, under 0.81 times three degrees up), not the orange of a
// low sun; towards the sun it glows warm.
TEST_F(GlAtmosphereCache, SkyIsPaleOverTheHorizonAwayFromTheSun) {
    constexpr UINT kCache = 64;  // rows 31 and 30: 0.9 and 2.7 degrees up
    const float sun[3] = {0.5769264f, 0.1579482f, 0.8013790f};
    const auto texels = DrawCache(kCache, sun, 2000, 0);
    ASSERT_FALSE(texels.empty());
    // Columns by azimuth: the sun's at 54 degrees, beside it at 143, away at 233.
    constexpr UINT kTowards = 9, kBeside = 25, kAway = 41;
    struct Case {
        UINT row, column;
        float maxRedOverBlue;
    };
    const Case cases[] = {{31, kBeside, 1.3f}, {31, kAway, 1.3f}, {30, kBeside, 0.88f}, {30, kAway, 0.88f}};
    for (const Case& c : cases) {
        const Texel t = texels[c.row * kCache + c.column];
        EXPECT_GT(t[2], 0.0f) << "row " << c.row << " column " << c.column;
        EXPECT_LT(t[0], c.maxRedOverBlue * t[2]) << "row " << c.row << " column " << c.column;
        EXPECT_GT(t[1], t[0]) << "row " << c.row << " column " << c.column;
    }
    const Texel glow = texels[31 * kCache + kTowards];
    EXPECT_GT(glow[0], glow[2]);
    EXPECT_GT(glow[0], 4 * texels[31 * kCache + kAway][0]);
}

// The probes' prefilter (PSCubeMip) of a sky cube whose six faces are six
// colours, drawing the +x face: the sharpest mip is the face's own colour,
// a mip a little rough still is (its cone stays inside the face), and the
// roughest takes in the four faces around it.
TEST_F(GlMaterialPasses, CubeMipBlursTheSkyOverItsRoughnessCone) {
    constexpr UINT kFace = 8, kTarget = 8;
    using Rgba = std::array<unsigned char, 4>;
    const Rgba faces[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                           {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    std::vector<Rgba> sky;
    for (const Rgba& f : faces) sky.insert(sky.end(), kFace * kFace, f);
    ID3D11ShaderResourceView* srv = Cube(kFace, DXGI_FORMAT_R8G8B8A8_UNORM, 4, sky.data());
    ASSERT_NE(srv, nullptr);
    D3D11_SAMPLER_DESC sd{};
    sd.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sd.MaxLOD = D3D11_FLOAT32_MAX;
    ID3D11SamplerState* sampler = nullptr;
    ASSERT_EQ(m_device->CreateSamplerState(&sd, &sampler), S_OK);
    Keep(sampler);

    UseScreenProgram("cubemip.hlsl", "PSCubeMip");
    m_context->PSSetShaderResources(0, 1, &srv);
    m_context->PSSetSamplers(0, 1, &sampler);

    struct Case {
        float roughness;
        bool blurred;
    };
    for (const Case c : {Case{0.002f, false}, Case{0.1f, false}, Case{0.91f, true}}) {
        SCOPED_TRACE(c.roughness);
        ID3D11Texture2D* target = FloatTarget(kTarget);
        // The +x face: screen right is -z, screen up +y (rows of a row-major
        // inverse view-projection, the probe at the origin).
        struct Params {
            Matrix face;
            float roughness, probe, pad[2];
        } params = {{0, 0, -1, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1}, c.roughness, 0, {}};
        ID3D11Buffer* b = ConstantBuffer(&params, sizeof params);
        m_context->PSSetConstantBuffers(1, 1, &b);
        m_context->Draw(3, 0);
        const std::vector<Texel> texels = Floats(target, kTarget);
        ASSERT_FALSE(texels.empty());
        const Texel centre = texels[(kTarget / 2) * kTarget + kTarget / 2];
        if (!c.blurred) {
            EXPECT_NEAR(centre[0], 1.0f, 0.02f);
            EXPECT_NEAR(centre[1], 0.0f, 0.02f);
            EXPECT_NEAR(centre[2], 0.0f, 0.02f);
        } else {
            // +y blue, -y yellow, +z cyan and -z magenta around the red face.
            EXPECT_LT(centre[0], 0.8f);
            EXPECT_GT(centre[1], 0.2f);
            EXPECT_GT(centre[2], 0.2f);
        }
        EXPECT_EQ(centre[3], 1.0f);
    }
}

}  // namespace gl_material_passes
