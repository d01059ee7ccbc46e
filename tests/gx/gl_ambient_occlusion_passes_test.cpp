// The ambient occlusion programs (data/shaders/aofx.hlsl and
// aofx_pixel.hlsl) on the stand-in's GL back end, bound as the occlusion
// stage binds them, over the depth of a box standing on a plane seen from
// above and in front: one layer at full size, whole or split into 2 x 2
// slices, by the compute or the pixel programs, blurred, combined and
// written out; and the blurs and the upsampling across a depth step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "contentpack/hlsl_compiler.h"
#include "d3d11/d3d11.h"
#include "d3d11/d3d11_bytecode.h"
#include "gl_device_fixture.h"

namespace gl_ambient_occlusion_passes {

using d3d11shim::ShaderType;

constexpr UINT kSize = 32, kFactor = 2, kSlice = kSize / kFactor;
constexpr float kNear = 0.1f, kFar = 1000.0f, kTanHalfFov = 0.57735f;
constexpr float kScale = kFar / (kFar - kNear), kBias = kNear * kFar / (kFar - kNear);
// The box: rows and columns of the view it covers, its face this much
// nearer than the ground at its foot.
constexpr UINT kBoxTop = 10, kBoxBottom = 20, kBoxLeft = 10, kBoxRight = 22;
constexpr float kBoxRise = 0.8f;

// The ground's distance down the view: 20 at the top row to 5 at the bottom,
// linear in 1 / distance as a plane's is.
float Ground(float row) { return 1.0f / (0.05f + row * (0.15f / (kSize - 1))); }
float Distance(UINT x, UINT y) {
    const bool box = y >= kBoxTop && y < kBoxBottom && x >= kBoxLeft && x < kBoxRight;
    return box ? Ground(kBoxBottom) - kBoxRise : Ground(float(y));
}
float Reversed(float distance) { return kBias / distance + 1 - kScale; }

// The stage's constant layouts.
struct InputConstants {
    std::uint32_t size0[2];
    float invSize0[2];
    std::uint32_t size1[2];
    float invSize1[2];
    float farPlane, nearPlane, depthScale, depthBias;
    float tanHalfFovX, tanHalfFovY, blurThreshold, normalScale;
    float scale, invScale, zero[2];
};
struct OcclusionConstants {
    std::uint32_t size[2];
    float invSize[2];
    std::uint32_t layerSize[2];
    float twoOverLayerSize[2];
    float depthScale, depthBias, tanHalfFovX, tanHalfFovY;
    float outerRadius, innerRadius, recipFadeDistance, linearIntensity;
    float normalScale, layerScale, far, farCut;
    float recipFarBand, near, recipNearBand, zero;
};
struct DilateConstants {
    float power[4];
    float upsampleThreshold[4];
    float layer[3][4];
    float depthScale, depthBias, zero[2];
};

class GlAmbientOcclusionPasses : public tavik::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        CullNothing();
        if (HasFatalFailure()) return;
    }
    std::vector<unsigned char> Code(const char* file, const char* entry, ShaderType type,
                                    std::vector<std::string> defines = {}) {
        d3d11shim::Bytecode b;
        b.type = type;
        std::string error;
        EXPECT_TRUE(tavik::content::CompileHlsl(
            {std::string(TAVIK_SAMPLE_SOURCE "/shaders/") + file, entry, type, std::move(defines)}, b.spirv, error))
            << error;
        return d3d11shim::WriteBytecode(b);
    }
    void Dispatch(const char* entry, UINT x, UINT y) {
        const auto code = Code("aofx.hlsl", entry, ShaderType::Compute);
        ID3D11ComputeShader* cs = nullptr;
        ASSERT_EQ(m_device->CreateComputeShader(code.data(), code.size(), nullptr, &cs), S_OK);
        m_context->CSSetShader(Keep(cs), nullptr, 0);
        m_context->Dispatch(x, y, 1);
        ID3D11UnorderedAccessView* none[2] = {};
        m_context->CSSetUnorderedAccessViews(0, 2, none, nullptr);
        ID3D11ShaderResourceView* noReads[5] = {};
        m_context->CSSetShaderResources(0, 5, noReads);
    }
    // A full-screen draw of size x size into target; uavs follow it.
    void Draw(const char* entry, ID3D11Texture2D* target, std::vector<std::string> defines = {},
              const char* file = "aofx.hlsl", UINT size = kSize, std::vector<ID3D11UnorderedAccessView*> uavs = {}) {
        const auto vs = Code("quad.hlsl", "VSQuad", ShaderType::Vertex);
        const auto ps = Code(file, entry, ShaderType::Pixel, std::move(defines));
        ID3D11VertexShader* v = nullptr;
        ID3D11PixelShader* p = nullptr;
        ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &v), S_OK);
        ASSERT_EQ(m_device->CreatePixelShader(ps.data(), ps.size(), nullptr, &p), S_OK);
        m_context->VSSetShader(Keep(v), nullptr, 0);
        m_context->PSSetShader(Keep(p), nullptr, 0);
        m_context->IASetInputLayout(nullptr);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        ID3D11RenderTargetView* rtv = nullptr;
        ASSERT_EQ(m_device->CreateRenderTargetView(target, nullptr, &rtv), S_OK);
        Keep(rtv);
        m_context->OMSetRenderTargetsAndUnorderedAccessViews(1, &rtv, nullptr, 1, UINT(uavs.size()), uavs.data(),
                                                             nullptr);
        const D3D11_VIEWPORT vp = {0, 0, float(size), float(size), 0, 1};
        m_context->RSSetViewports(1, &vp);
        m_context->Draw(3, 0);
        m_context->OMSetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 1, 0, nullptr, nullptr);
        ID3D11ShaderResourceView* noReads[5] = {};
        m_context->PSSetShaderResources(0, 5, noReads);
    }
    ID3D11Texture2D* Texture(DXGI_FORMAT format, UINT bind, UINT size, UINT slices = 1,
                             const D3D11_SUBRESOURCE_DATA* init = nullptr) {
        return SquareTexture(size, format, bind, init, slices);
    }
    ID3D11ShaderResourceView* Read(ID3D11Texture2D* t) {
        ID3D11ShaderResourceView* v = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(t, nullptr, &v), S_OK);
        return Keep(v);
    }
    ID3D11UnorderedAccessView* Write(ID3D11Texture2D* t) {
        ID3D11UnorderedAccessView* v = nullptr;
        EXPECT_EQ(m_device->CreateUnorderedAccessView(t, nullptr, &v), S_OK);
        return Keep(v);
    }
    static InputConstants Input(UINT factor = kFactor) {
        const UINT slice = kSize / factor;
        return {{slice, slice}, {1.0f / slice, 1.0f / slice}, {kSize, kSize}, {1.0f / kSize, 1.0f / kSize}, kFar,
                kNear, kScale, kBias, kTanHalfFov, kTanHalfFov, 0.03f, 0.34f, 1, 1, {}};
    }
    // The two blur passes as the stage sizes them, from and back into
    // result, through across.
    void Blur(InputConstants in, ID3D11ShaderResourceView* depthRead, ID3D11Texture2D* result,
              ID3D11Texture2D* across) {
        in.size0[0] = in.size0[1] = kSize;
        ID3D11Buffer* blurData = ConstantBuffer(&in, sizeof in);
        const struct {
            const char* entry;
            ID3D11Texture2D *from, *to;
            UINT x, y;
        } passes[2] = {{"CSAofxBlurH", result, across, 1, kSize / 2}, {"CSAofxBlurV", across, result, kSize / 2, 1}};
        for (const auto& p : passes) {
            m_context->CSSetConstantBuffers(0, 1, &blurData);
            ID3D11ShaderResourceView* reads[3] = {depthRead, nullptr, Read(p.from)};
            m_context->CSSetShaderResources(0, 3, reads);
            ID3D11UnorderedAccessView* to = Write(p.to);
            m_context->CSSetUnorderedAccessViews(0, 1, &to, nullptr);
            Dispatch(p.entry, p.x, p.y);
        }
    }
    ID3D11ShaderResourceView* DepthOf(float (*distance)(UINT, UINT), UINT size = kSize) {
        std::vector<float> depth(size * size);
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x) depth[y * size + x] = Reversed(distance(x, y));
        const D3D11_SUBRESOURCE_DATA init = {depth.data(), size * 4, 0};
        return Read(Texture(DXGI_FORMAT_R32_FLOAT, D3D11_BIND_SHADER_RESOURCE, size, 1, &init));
    }
    // An R8 texture's texels as 0..1.
    std::vector<float> Texels(ID3D11Texture2D* t, UINT size, UINT bytesPerTexel = 1) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(d3d11shim::ReadSubresource(t, 0, 0, &bytes, nullptr));
        std::vector<float> v(size * size, 0);
        for (std::size_t p = 0; p < v.size() && p * bytesPerTexel < bytes.size(); ++p)
            v[p] = bytes[p * bytesPerTexel] / 255.0f;
        return v;
    }
    // How the layer's input and occlusion are made: the compute programs
    // or the pixel ones, over the whole layer (factor 1) or its 2 x 2 slices.
    struct Path {
        bool blur = false;
        bool pixel = false;
        UINT factor = kFactor;
    };
    // The occlusion of each pixel, 1 open: the stage's passes in order.
    std::vector<float> Occlusion(Path path) {
        ID3D11ShaderResourceView* depthRead = DepthOf(Distance);
        const UINT rw = D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        const UINT factor = path.factor, slice = kSize / factor;
        ID3D11Texture2D* input = Texture(DXGI_FORMAT_R16_FLOAT, rw, slice, factor * factor);
        ID3D11Texture2D* result = Texture(DXGI_FORMAT_R8_UNORM, rw, kSize);
        ID3D11Texture2D* across = Texture(DXGI_FORMAT_R8_UNORM, rw, kSize);

        InputConstants in = Input(factor);
        ID3D11Buffer* inputData = ConstantBuffer(&in, sizeof in);
        // The whole layer's view goes to the first slot, the slices' to the second.
        ID3D11UnorderedAccessView* inputViews[2] = {factor == 1 ? Write(input) : nullptr,
                                                    factor == 1 ? nullptr : Write(input)};
        if (path.pixel) {
            m_context->PSSetConstantBuffers(0, 1, &inputData);
            m_context->PSSetShaderResources(0, 1, &depthRead);
            Draw("PSAofxDeinterleave", result, {}, "aofx_pixel.hlsl", kSize, {inputViews[0], inputViews[1]});
        } else {
            m_context->CSSetConstantBuffers(0, 1, &inputData);
            m_context->CSSetShaderResources(0, 1, &depthRead);
            m_context->CSSetUnorderedAccessViews(0, 2, inputViews, nullptr);
            Dispatch("CSAofxDeinterleave", 1, 1);
        }

        const float radius = 1.5f;
        OcclusionConstants ao{{slice, slice}, {1.0f / slice, 1.0f / slice}, {kSize, kSize},
                              {2.0f / kSize, 2.0f / kSize}, kScale, kBias, kTanHalfFov, kTanHalfFov, radius, 0,
                              1 / (0.5f * radius), 0.6f, 0.34f, 1, 900, 1000, 1.0f / 100, 0.01f, 1 / 0.01f, 0};
        ID3D11Buffer* aoData = ConstantBuffer(&ao, sizeof ao);
        ID3D11ShaderResourceView* sliceRead = Read(input);
        if (path.pixel) {
            m_context->PSSetConstantBuffers(0, 1, &aoData);
            m_context->PSSetShaderResources(4, 1, &sliceRead);
            Draw(factor == 1 ? "PSAofxOcclusion" : "PSAofxOcclusionDeinterleaved", result, {}, "aofx_pixel.hlsl");
        } else {
            m_context->CSSetConstantBuffers(0, 1, &aoData);
            m_context->CSSetShaderResources(4, 1, &sliceRead);
            ID3D11UnorderedAccessView* out = Write(result);
            m_context->CSSetUnorderedAccessViews(0, 1, &out, nullptr);
            if (factor == 1)
                Dispatch("CSAofxOcclusion", 1, 1);
            else
                Dispatch("CSAofxOcclusionDeinterleaved", factor, factor);
        }

        if (path.blur) Blur(in, depthRead, result, across);

        DilateConstants dilate{{1, 1, 1, 0}, {0.01f, 0.01f, 0.01f, 0}, {}, kScale, kBias, {}};
        for (int i = 0; i < 3; ++i) {
            dilate.layer[i][0] = dilate.layer[i][1] = kSize;
            dilate.layer[i][2] = dilate.layer[i][3] = 1.0f / kSize;
        }
        ID3D11Buffer* dilateData = ConstantBuffer(&dilate, sizeof dilate);
        ID3D11Texture2D* combined = Texture(DXGI_FORMAT_R8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, kSize);
        ID3D11ShaderResourceView* layers[5] = {Read(result), Read(result), Read(result), nullptr, depthRead};
        m_context->PSSetConstantBuffers(0, 1, &dilateData);
        m_context->PSSetShaderResources(0, 5, layers);
        Draw("PSAofxDilate", combined, {"AO_LAYERS=1"});
        ID3D11Texture2D* target = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET, kSize);
        ID3D11ShaderResourceView* combinedRead = Read(combined);
        m_context->PSSetShaderResources(0, 1, &combinedRead);
        Draw("PSAofxOutput", target);
        return Texels(target, kSize, 4);
    }
    static float Mean(const std::vector<float>& ao, UINT x0, UINT x1, UINT y0, UINT y1) {
        float sum = 0;
        for (UINT y = y0; y < y1; ++y)
            for (UINT x = x0; x < x1; ++x) sum += ao[y * kSize + x];
        return sum / float((x1 - x0) * (y1 - y0));
    }
};

// The ground at the box's foot darkens; open ground and the box's face stay
// as they are; the blur keeps the box's edge sharp.
TEST_F(GlAmbientOcclusionPasses, TheContactDarkensAndOpenGroundAndTheBoxEdgeDoNot) {
    for (bool blur : {false, true}) {
        SCOPED_TRACE(blur ? "blurred" : "unblurred");
        const std::vector<float> ao = Occlusion({blur});
        const float contact = Mean(ao, kBoxLeft + 2, kBoxRight - 2, kBoxBottom, kBoxBottom + 2);
        EXPECT_LT(contact, 0.8f);
        EXPECT_GT(Mean(ao, 3, 7, 3, 7), 0.97f);  // open ground, far from the box
        EXPECT_GT(Mean(ao, 26, 30, 26, 30), 0.97f);
        // The box's face along its lower edge, a pixel from the darkened ground.
        EXPECT_GT(Mean(ao, kBoxLeft + 2, kBoxRight - 2, kBoxBottom - 2, kBoxBottom), 0.95f);
        EXPECT_GT(Mean(ao, kBoxLeft + 2, kBoxRight - 2, kBoxBottom - 2, kBoxBottom) - contact, 0.15f);
    }
}

// Over flat depth the blur is a plain Gaussian of nine taps, across then
// down, at every pixel of the view: a dark row and a dark column (one at
// the view's edge) spread as a reference computed here says, and pixels
// whose nine taps agree keep their value.
TEST_F(GlAmbientOcclusionPasses, OverFlatDepthTheBlurIsTheGaussianAtEveryPixel) {
    const float flat = Reversed(10.0f);
    const std::vector<float> depth(kSize * kSize, flat);
    const D3D11_SUBRESOURCE_DATA depthInit = {depth.data(), kSize * 4, 0};
    ID3D11ShaderResourceView* depthRead =
        Read(Texture(DXGI_FORMAT_R32_FLOAT, D3D11_BIND_SHADER_RESOURCE, kSize, 1, &depthInit));
    constexpr UINT kDarkRow = 20, kDarkColumn = kSize - 1;
    std::vector<unsigned char> ao(kSize * kSize, 255);
    for (UINT i = 0; i < kSize; ++i) ao[kDarkRow * kSize + i] = ao[i * kSize + kDarkColumn] = 0;
    const UINT rw = D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE;
    const D3D11_SUBRESOURCE_DATA aoInit = {ao.data(), kSize, 0};
    ID3D11Texture2D* result = Texture(DXGI_FORMAT_R8_UNORM, rw, kSize, 1, &aoInit);
    Blur(Input(), depthRead, result, Texture(DXGI_FORMAT_R8_UNORM, rw, kSize));
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(d3d11shim::ReadSubresource(result, 0, 0, &bytes, nullptr));
    ASSERT_GE(bytes.size(), std::size_t(kSize * kSize));

    // The reference: each pass clamps at the view's edge and is stored as
    // 8 bits.
    const auto pass = [](const std::vector<float>& from, int dx, int dy) {
        std::vector<float> to(from.size());
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x) {
                float sum = 0, weights = 0;
                for (int k = -4; k <= 4; ++k) {
                    const int qx = std::clamp(x + dx * k, 0, int(kSize) - 1);
                    const int qy = std::clamp(y + dy * k, 0, int(kSize) - 1);
                    const float w = std::exp(-k * k / 8.0f);
                    sum += from[qy * kSize + qx] * w;
                    weights += w;
                }
                to[y * kSize + x] = std::round(sum / weights * 255.0f) / 255.0f;
            }
        return to;
    };
    std::vector<float> reference(ao.begin(), ao.end());
    for (float& v : reference) v /= 255.0f;
    reference = pass(pass(reference, 1, 0), 0, 1);
    int wrong = 0;
    for (UINT p = 0; p < kSize * kSize; ++p)
        if (std::abs(bytes[p] / 255.0f - reference[p]) > 1.5f / 255.0f && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << p % kSize << ", " << p / kSize << ": " << bytes[p] / 255.0f << ", not "
                          << reference[p];
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(bytes[kDarkRow * kSize + 3], 220);       // the row, darkened but spread
    EXPECT_EQ(bytes[(kDarkRow - 8) * kSize + 3], 255);  // beyond the taps' reach
}

// The pixel versions of the input processing and the occlusion (the
// stage's pixel path) give what the compute ones give, whole layer or
// slices: the contact darkens, open ground stays within a small tolerance
// of open, and no dark halo crosses the box's edge.
TEST_F(GlAmbientOcclusionPasses, ThePixelProgramsGiveTheComputeProgramsOcclusion) {
    for (UINT factor : {1u, kFactor}) {
        SCOPED_TRACE(factor == 1 ? "whole layer" : "2 x 2 slices");
        const std::vector<float> compute = Occlusion({true, false, factor});
        const std::vector<float> ao = Occlusion({true, true, factor});
        int differ = 0;
        for (UINT p = 0; p < kSize * kSize; ++p)
            if (std::abs(ao[p] - compute[p]) > 1.5f / 255.0f && ++differ <= 5)
                ADD_FAILURE() << "pixel " << p % kSize << ", " << p / kSize << ": " << ao[p] << ", not " << compute[p];
        EXPECT_EQ(differ, 0);
        const float contact = Mean(ao, kBoxLeft + 2, kBoxRight - 2, kBoxBottom, kBoxBottom + 2);
        EXPECT_LT(contact, 0.8f);
        for (UINT y = 3; y < 7; ++y)
            for (UINT x = 3; x < 7; ++x) EXPECT_GT(ao[y * kSize + x], 0.97f) << x << ", " << y;
        EXPECT_GT(Mean(ao, kBoxLeft + 2, kBoxRight - 2, kBoxBottom - 2, kBoxBottom), 0.95f);
    }
}

// A view whose left half is near and its right half far, and an occlusion
// dark on the near side next to the step: the blurs and the upsampling
// leave the far side open beside it.
constexpr UINT kStep = kSize / 2;
float StepDistance(UINT x, UINT) { return x < kStep ? 5.0f : 10.0f; }

// The one-pass blur ("amd_bilateralblur"): 5 x 5 taps, none across the step.
TEST_F(GlAmbientOcclusionPasses, TheOnePassBlurKeepsTheDepthStep) {
    ID3D11ShaderResourceView* depthRead = DepthOf(StepDistance);
    std::vector<unsigned char> dark(kSize * kSize, 255);
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = kStep - 3; x < kStep; ++x) dark[y * kSize + x] = 0;
    const UINT rw = D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE;
    const D3D11_SUBRESOURCE_DATA init = {dark.data(), kSize, 0};
    ID3D11Texture2D* source = Texture(DXGI_FORMAT_R8_UNORM, rw, kSize, 1, &init);
    ID3D11Texture2D* blurred = Texture(DXGI_FORMAT_R8_UNORM, rw, kSize);
    InputConstants in = Input();
    in.size0[0] = in.size0[1] = kSize;
    ID3D11Buffer* blurData = ConstantBuffer(&in, sizeof in);
    m_context->CSSetConstantBuffers(0, 1, &blurData);
    ID3D11ShaderResourceView* reads[3] = {depthRead, nullptr, Read(source)};
    m_context->CSSetShaderResources(0, 3, reads);
    ID3D11UnorderedAccessView* out = Write(blurred);
    m_context->CSSetUnorderedAccessViews(0, 1, &out, nullptr);
    Dispatch("CSAofxBilateralBlur", 1, kSize / 4);
    const std::vector<float> ao = Texels(blurred, kSize);
    for (UINT y = 0; y < kSize; ++y) {
        SCOPED_TRACE(y);
        EXPECT_GT(ao[y * kSize + kStep], 0.99f) << "the far side beside the step";
        EXPECT_GT(ao[y * kSize + kStep + 1], 0.99f);
        EXPECT_LT(ao[y * kSize + kStep - 1], 0.35f) << "the dark side stays dark to the step";
        EXPECT_LT(ao[y * kSize + kStep - 5], 0.97f) << "spread on its own side";
        EXPECT_GT(ao[y * kSize + kStep - 5], 0.6f);
        EXPECT_GT(ao[y * kSize + 2], 0.99f);
    }
}

// A half-size layer, dark over the near side, brought to the view's size by
// the blur with upsampling (compute) and by the upsampling (pixel): the far
// side beside the step stays open, the near side dark, where a plain
// filter would halve both.
TEST_F(GlAmbientOcclusionPasses, TheUpsamplingKeepsTheDepthStep) {
    constexpr UINT kLayer = kSize / 2;
    ID3D11ShaderResourceView* depthRead = DepthOf(StepDistance);
    std::vector<unsigned char> layer(kLayer * kLayer, 255);
    for (UINT y = 0; y < kLayer; ++y)
        for (UINT x = 0; x < kLayer / 2; ++x) layer[y * kLayer + x] = 0;
    const D3D11_SUBRESOURCE_DATA init = {layer.data(), kLayer, 0};
    ID3D11ShaderResourceView* layerRead =
        Read(Texture(DXGI_FORMAT_R8_UNORM, D3D11_BIND_SHADER_RESOURCE, kLayer, 1, &init));
    InputConstants in = Input();
    in.size0[0] = in.size0[1] = in.size1[0] = in.size1[1] = kLayer;
    in.invSize0[0] = in.invSize0[1] = in.invSize1[0] = in.invSize1[1] = 1.0f / kLayer;
    in.scale = 0.5f;
    in.invScale = 2.0f;
    ID3D11Buffer* blurData = ConstantBuffer(&in, sizeof in);
    for (bool pixel : {false, true}) {
        SCOPED_TRACE(pixel ? "upsampling" : "blur with upsampling");
        ID3D11Texture2D* full =
            Texture(DXGI_FORMAT_R8_UNORM,
                    D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, kSize);
        ID3D11ShaderResourceView* reads[3] = {depthRead, nullptr, layerRead};
        if (pixel) {
            m_context->PSSetConstantBuffers(0, 1, &blurData);
            m_context->PSSetShaderResources(0, 3, reads);
            Draw("PSAofxUpsample", full, {}, "aofx_pixel.hlsl");
        } else {
            m_context->CSSetConstantBuffers(0, 1, &blurData);
            m_context->CSSetShaderResources(0, 3, reads);
            ID3D11UnorderedAccessView* out = Write(full);
            m_context->CSSetUnorderedAccessViews(0, 1, &out, nullptr);
            Dispatch("CSAofxBlurUpsampling", 1, kSize / 4);
        }
        const std::vector<float> ao = Texels(full, kSize);
        for (UINT y = 0; y < kSize; ++y) {
            SCOPED_TRACE(y);
            EXPECT_GT(ao[y * kSize + kStep], 0.99f) << "the far side beside the step";
            EXPECT_LT(ao[y * kSize + kStep - 1], 0.01f) << "the near side beside it";
            EXPECT_LT(ao[y * kSize + 3], 0.01f);
            EXPECT_GT(ao[y * kSize + kSize - 3], 0.99f);
        }
    }
}

}  // namespace gl_ambient_occlusion_passes
