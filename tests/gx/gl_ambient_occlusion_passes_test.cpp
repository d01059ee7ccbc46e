// The ambient occlusion programs (data/shaders/aofx.hlsl) on the stand-in's
// GL back end, bound as the occlusion stage binds them, over the depth of a
// box standing on a plane seen from above and in front: one layer at full
// size split into 2 x 2 slices, blurred, combined and written out.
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
    void Draw(const char* entry, ID3D11Texture2D* target, std::vector<std::string> defines = {}) {
        const auto vs = Code("quad.hlsl", "VSQuad", ShaderType::Vertex);
        const auto ps = Code("aofx.hlsl", entry, ShaderType::Pixel, std::move(defines));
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
        m_context->OMSetRenderTargets(1, &rtv, nullptr);
        const D3D11_VIEWPORT vp = {0, 0, float(kSize), float(kSize), 0, 1};
        m_context->RSSetViewports(1, &vp);
        m_context->Draw(3, 0);
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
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
    static InputConstants Input() {
        return {{kSlice, kSlice}, {1.0f / kSlice, 1.0f / kSlice}, {kSize, kSize}, {1.0f / kSize, 1.0f / kSize}, kFar,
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
    // The occlusion of each pixel, 1 open: the stage's passes in order.
    std::vector<float> Occlusion(bool blur) {
        std::vector<float> depth(kSize * kSize);
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x) depth[y * kSize + x] = Reversed(Distance(x, y));
        const D3D11_SUBRESOURCE_DATA init = {depth.data(), kSize * 4, 0};
        ID3D11Texture2D* depthTexture = Texture(DXGI_FORMAT_R32_FLOAT, D3D11_BIND_SHADER_RESOURCE, kSize, 1, &init);
        ID3D11ShaderResourceView* depthRead = Read(depthTexture);
        const UINT rw = D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture2D* input = Texture(DXGI_FORMAT_R16_FLOAT, rw, kSlice, kFactor * kFactor);
        ID3D11Texture2D* result = Texture(DXGI_FORMAT_R8_UNORM, rw, kSize);
        ID3D11Texture2D* across = Texture(DXGI_FORMAT_R8_UNORM, rw, kSize);

        InputConstants in = Input();
        ID3D11Buffer* inputData = ConstantBuffer(&in, sizeof in);
        m_context->CSSetConstantBuffers(0, 1, &inputData);
        m_context->CSSetShaderResources(0, 1, &depthRead);
        ID3D11UnorderedAccessView* slices = Write(input);
        m_context->CSSetUnorderedAccessViews(1, 1, &slices, nullptr);
        Dispatch("CSAofxDeinterleave", 1, 1);

        const float radius = 1.5f;
        OcclusionConstants ao{{kSlice, kSlice}, {1.0f / kSlice, 1.0f / kSlice}, {kSize, kSize},
                              {2.0f / kSize, 2.0f / kSize}, kScale, kBias, kTanHalfFov, kTanHalfFov, radius, 0,
                              1 / (0.5f * radius), 0.6f, 0.34f, 1, 900, 1000, 1.0f / 100, 0.01f, 1 / 0.01f, 0};
        ID3D11Buffer* aoData = ConstantBuffer(&ao, sizeof ao);
        m_context->CSSetConstantBuffers(0, 1, &aoData);
        ID3D11ShaderResourceView* sliceRead = Read(input);
        m_context->CSSetShaderResources(4, 1, &sliceRead);
        ID3D11UnorderedAccessView* out = Write(result);
        m_context->CSSetUnorderedAccessViews(0, 1, &out, nullptr);
        Dispatch("CSAofxOcclusionDeinterleaved", kFactor, kFactor);

        if (blur) Blur(in, depthRead, result, across);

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

        std::vector<unsigned char> bytes;
        EXPECT_TRUE(d3d11shim::ReadSubresource(target, 0, 0, &bytes, nullptr));
        std::vector<float> occlusion(kSize * kSize, 0);
        for (std::size_t p = 0; p < occlusion.size() && p * 4 < bytes.size(); ++p) occlusion[p] = bytes[p * 4] / 255.0f;
        return occlusion;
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
        const std::vector<float> ao = Occlusion(blur);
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

}  // namespace gl_ambient_occlusion_passes
