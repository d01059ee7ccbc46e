#pragma once
// The post chain's programs (data/shaders) on the stand-in's GL back end:
// full-screen passes drawn by the screen triangle into float or byte
// targets, their sources at the registers the pack's programs name, the
// target's post constants at b2 and a linear clamped sampler at s0, as the
// pipeline binds them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "d3d11/d3d11.h"
#include "gl_device_fixture.h"

namespace tavik::test {

class GlPostPassTest : public GlSampleProgramTest {
protected:
    struct Target {
        ID3D11Texture2D* texture = nullptr;
        ID3D11RenderTargetView* rtv = nullptr;
        ID3D11ShaderResourceView* srv = nullptr;
        UINT width = 0, height = 0;
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    };
    enum class Blend { None, Alpha, Premultiplied };
    using Sources = std::vector<std::pair<UINT, ID3D11ShaderResourceView*>>;

    void SetUp() override {
        GlSampleProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        D3D11_SAMPLER_DESC sd{};
        sd.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sd.MaxLOD = D3D11_FLOAT32_MAX;
        ID3D11SamplerState* sampler = nullptr;
        ASSERT_EQ(m_device->CreateSamplerState(&sd, &sampler), S_OK);
        m_context->PSSetSamplers(0, 1, &sampler);
        Keep(sampler);
        const auto vs = SampleCode("quad.hlsl", "VSQuad", d3d11shim::ShaderType::Vertex);
        ID3D11VertexShader* v = nullptr;
        ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &v), S_OK);
        m_context->VSSetShader(Keep(v), nullptr, 0);
        m_context->IASetInputLayout(nullptr);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    }

    ID3D11PixelShader* PixelProgram(const char* file, const char* entry, std::vector<std::string> defines = {}) {
        const auto ps = SampleCode(file, entry, d3d11shim::ShaderType::Pixel, {}, std::move(defines));
        ID3D11PixelShader* p = nullptr;
        EXPECT_EQ(m_device->CreatePixelShader(ps.data(), ps.size(), nullptr, &p), S_OK);
        return Keep(p);
    }

    // A target the passes draw into and read from; its texels given as
    // bytes or floats as the format takes them, else zero.
    Target MakeTarget(UINT width, UINT height, DXGI_FORMAT format, const void* texels = nullptr) {
        Target t;
        t.width = width;
        t.height = height;
        t.format = format;
        D3D11_TEXTURE2D_DESC d{};
        d.Width = width;
        d.Height = height;
        d.MipLevels = 1;
        d.ArraySize = 1;
        d.Format = format;
        d.SampleDesc = {1, 0};
        d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        std::vector<unsigned char> zero(std::size_t(width) * height * TexelSize(format));
        const D3D11_SUBRESOURCE_DATA init = {texels ? texels : zero.data(), width * TexelSize(format), 0};
        EXPECT_EQ(m_device->CreateTexture2D(&d, &init, &t.texture), S_OK);
        Keep(t.texture);
        EXPECT_EQ(m_device->CreateRenderTargetView(t.texture, nullptr, &t.rtv), S_OK);
        Keep(t.rtv);
        EXPECT_EQ(m_device->CreateShaderResourceView(t.texture, nullptr, &t.srv), S_OK);
        Keep(t.srv);
        return t;
    }
    // Bytes a texel of the formats the tests use: floats, or bytes per channel.
    static UINT TexelSize(DXGI_FORMAT format) {
        switch (format) {
            case DXGI_FORMAT_R32G32B32A32_FLOAT:
                return 16;
            case DXGI_FORMAT_R8G8_UNORM:
                return 2;
            case DXGI_FORMAT_R8_UNORM:
                return 1;
            default:
                return 4;
        }
    }

    ID3D11BlendState* BlendState(Blend blend) {
        if (blend == Blend::None) return nullptr;
        D3D11_BLEND_DESC bd{};
        D3D11_RENDER_TARGET_BLEND_DESC& rt = bd.RenderTarget[0];
        rt.BlendEnable = 1;
        rt.SrcBlend = blend == Blend::Alpha ? D3D11_BLEND_SRC_ALPHA : D3D11_BLEND_ONE;
        rt.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
        rt.BlendOp = rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        rt.SrcBlendAlpha = D3D11_BLEND_ONE;
        rt.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
        rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        ID3D11BlendState* state = nullptr;
        EXPECT_EQ(m_device->CreateBlendState(&bd, &state), S_OK);
        return Keep(state);
    }

    // Constants at the register for the passes that follow.
    void BindConstants(UINT slot, const void* data, UINT size) {
        ID3D11Buffer* b = ConstantBuffer(data, size);
        m_context->PSSetConstantBuffers(slot, 1, &b);
    }
    // One full-screen pass of the pixel program into the target, its
    // sources at their registers; or, with four vertices, the strip of the
    // bound vertex program.
    void Pass(ID3D11PixelShader* program, const Target& out, const Sources& sources, Blend blend = Blend::None,
              UINT vertices = 3) {
        Pass(program, std::vector<const Target*>{&out}, sources, blend, vertices);
    }
    // The same into targets of one size.
    void Pass(ID3D11PixelShader* program, const std::vector<const Target*>& targets, const Sources& sources,
              Blend blend = Blend::None, UINT vertices = 3) {
        if (targets.empty() || targets.size() > 8) {
            ADD_FAILURE() << "one to eight targets";
            return;
        }
        const Target& out = *targets[0];
        const D3D11_VIEWPORT vp = {0, 0, float(out.width), float(out.height), 0, 1};
        m_context->RSSetViewports(1, &vp);
        ID3D11RenderTargetView* rtvs[8] = {};
        for (std::size_t i = 0; i < targets.size(); ++i) rtvs[i] = targets[i]->rtv;
        m_context->OMSetRenderTargets(UINT(targets.size()), rtvs, nullptr);
        m_context->OMSetBlendState(BlendState(blend), nullptr, 0xffffffff);
        const float post[8] = {1.0f / float(out.width), 1.0f / float(out.height), float(out.width),
                               float(out.height), 1, 1, 0, 0};
        ID3D11Buffer* postBuffer = ConstantBuffer(post, sizeof post);
        m_context->PSSetConstantBuffers(2, 1, &postBuffer);
        for (const auto& [reg, view] : sources) m_context->PSSetShaderResources(reg, 1, &view);
        m_context->PSSetShader(program, nullptr, 0);
        m_context->IASetPrimitiveTopology(vertices == 4 ? D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP
                                                        : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->Draw(vertices, 0);
        ID3D11ShaderResourceView* none[8] = {};
        m_context->PSSetShaderResources(0, 8, none);
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
    }

    // The target's texels as floats, four a texel (bytes over 255, the
    // channels a format lacks 0).
    std::vector<float> Read(const Target& t) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(d3d11shim::ReadSubresource(t.texture, 0, 0, &bytes, nullptr));
        const std::size_t texels = std::size_t(t.width) * t.height;
        const UINT size = TexelSize(t.format);
        std::vector<float> out(texels * 4, 0.0f);
        if (bytes.size() < texels * size) {
            ADD_FAILURE() << "short read-back";
            return out;
        }
        if (size == 16) {
            std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
            return out;
        }
        for (std::size_t i = 0; i < texels; ++i)
            for (UINT c = 0; c < size; ++c) out[i * 4 + c] = float(bytes[i * size + c]) / 255.0f;
        return out;
    }
};

// Texel channel `c` of (x, y) in a read-back of the given width.
inline float At(const std::vector<float>& texels, unsigned width, int x, int y, int c = 0) {
    return texels[(std::size_t(y) * width + unsigned(x)) * 4 + unsigned(c)];
}

// An aliased edge for the anti-aliasing stages: RGBA bytes, white where
// 2x > y (right of a steep diagonal), black elsewhere.
inline std::vector<unsigned char> Staircase(unsigned size) {
    std::vector<unsigned char> texels(std::size_t(size) * size * 4, 255);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x)
            for (unsigned c = 0; c < 3; ++c) texels[(std::size_t(y) * size + x) * 4 + c] = 2 * x > y ? 255 : 0;
    return texels;
}

// Of the staircase after a stage: the inner pixels within two of the edge
// that took values in between, and those more than six away that changed.
struct StaircaseJudgement {
    int between = 0, changedFlat = 0;
};
inline StaircaseJudgement JudgeStaircase(const std::vector<float>& out, const std::vector<unsigned char>& source,
                                         unsigned size) {
    StaircaseJudgement j;
    for (unsigned y = 1; y + 1 < size; ++y)
        for (unsigned x = 1; x + 1 < size; ++x) {
            const float v = At(out, size, int(x), int(y));
            const int fromEdge = std::abs(int(2 * x) - int(y));
            if (fromEdge <= 2) j.between += v > 0.05f && v < 0.95f;
            if (fromEdge > 6) j.changedFlat += v != float(source[(std::size_t(y) * size + x) * 4]) / 255.0f;
        }
    return j;
}

}  // namespace tavik::test
