// The scene passes with motion on the GL back end: a material's motion
// program writes the colour and, into the pipeline's RG16F motion target,
// how far each pixel's surface moved over the frame, from the object's
// previous world and the view's previous camera; the motion blur then
// smears the colour along that motion.
#include <cmath>
#include <cstring>
#include <vector>

#include "gl_material_constants.h"
#include "gl_post_fixture.h"

namespace gl_motion_passes {

using d3d11shim::ComponentType;
using d3d11shim::ShaderType;
using tavik::test::At;
using tavik::test::Matrix;

constexpr UINT kSize = 64;

// Looking down the y axis, orthographic: world x to the right, world z up
// the screen, both from -1 to 1.
constexpr Matrix kTopDown = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1};

Matrix Translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
Matrix Shifted(Matrix m, float clipX, float clipY, float w = 1) {
    m[12] += clipX;
    m[13] += clipY;
    m[15] = w;
    return m;
}

float HalfToFloat(unsigned short h) {
    const int exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
    if (exponent == 31) return sign * INFINITY;
    return sign * std::ldexp(float(mantissa + 1024), exponent - 25);
}

class GlMotionPasses : public tavik::test::GlPostPassTest {
protected:
    struct Motion {
        float x, y;
    };
    // The unlit material's motion program drawing a white square over world
    // x and z in [-0.25, 0.25] (pixels 24 to 39 both ways) into the colour
    // and motion targets.
    // The programs, compiled once a test.
    void SetUp() override {
        GlPostPassTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::vector<d3d11shim::SignatureElement> inputs = {{"POSITION", 0, ComponentType::Float, 3},
                                                                 {"TEXCOORD", 0, ComponentType::Float, 2}};
        const auto vs = SampleCode("material.hlsl", "VSMaterial", ShaderType::Vertex, inputs);
        ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &m_material), S_OK);
        Keep(m_material);
        const D3D11_INPUT_ELEMENT_DESC e[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        ASSERT_EQ(m_device->CreateInputLayout(e, 2, vs.data(), vs.size(), &m_layout), S_OK);
        Keep(m_layout);
        m_unlitMotion = PixelProgram("material.hlsl", "PSUnlitMotion");
        const auto quad = SampleCode("quad.hlsl", "VSQuad", ShaderType::Vertex);
        ASSERT_EQ(m_device->CreateVertexShader(quad.data(), quad.size(), nullptr, &m_screen), S_OK);
        Keep(m_screen);
    }
    // The unlit material's motion program drawing a white square over world
    // x and z in [-0.25, 0.25] (pixels 24 to 39 both ways) into the colour
    // and motion targets.
    void DrawSquare(const Target& colour, const Target& motion, const Matrix& world, const Matrix& previousWorld,
                    const Matrix& viewProjection, const Matrix& previousViewProjection) {
        m_context->VSSetShader(m_material, nullptr, 0);
        m_context->IASetInputLayout(m_layout);
        tavik::test::Camera camera{};
        camera.viewProjection = viewProjection;
        camera.rest[1] = previousViewProjection;
        const tavik::test::Object object{world, tavik::test::kIdentity, previousWorld, {}};
        const float white[4] = {1, 1, 1, 1};
        ID3D11Buffer* buffers[3] = {ConstantBuffer(&camera, sizeof camera), ConstantBuffer(&object, sizeof object),
                                    ConstantBuffer(white, sizeof white)};
        m_context->VSSetConstantBuffers(0, 2, buffers);
        m_context->PSSetConstantBuffers(0, 3, buffers);
        m_context->PSSetShader(m_unlitMotion, nullptr, 0);
        const D3D11_VIEWPORT vp = {0, 0, float(kSize), float(kSize), 0, 1};
        m_context->RSSetViewports(1, &vp);
        ID3D11RenderTargetView* rtvs[2] = {colour.rtv, motion.rtv};
        m_context->OMSetRenderTargets(2, rtvs, nullptr);
        const float q = 0.25f;
        Vertices(std::vector<tavik::test::MaterialVertex>{
            {-q, 0, q, 0, 0}, {q, 0, q, 1, 0}, {-q, 0, -q, 0, 1}, {q, 0, -q, 1, 1}});
        m_context->Draw(4, 0);
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
        // Back to the screen triangle for the passes after.
        m_context->VSSetShader(m_screen, nullptr, 0);
        m_context->IASetInputLayout(nullptr);
    }
    std::vector<Motion> ReadMotion(const Target& t) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(d3d11shim::ReadSubresource(t.texture, 0, 0, &bytes, nullptr));
        std::vector<Motion> out(std::size_t(kSize) * kSize, Motion{NAN, NAN});
        if (bytes.size() < out.size() * 4) {
            ADD_FAILURE() << "short read-back";
            return out;
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            unsigned short h[2];
            std::memcpy(h, bytes.data() + 4 * i, 4);
            out[i] = {HalfToFloat(h[0]), HalfToFloat(h[1])};
        }
        return out;
    }

    ID3D11VertexShader* m_material = nullptr;
    ID3D11VertexShader* m_screen = nullptr;
    ID3D11InputLayout* m_layout = nullptr;
    ID3D11PixelShader* m_unlitMotion = nullptr;
};

// The motion in uv units (x right, y down) over the square, and none where
// nothing was drawn: the object's own move, the camera's, both added, and
// none from a previous point behind the camera.
TEST_F(GlMotionPasses, TheMotionTargetHoldsTheObjectsAndTheCamerasMove) {
    struct Case {
        const char* what;
        Matrix previousWorld, previousViewProjection;
        Motion expected;
    };
    const Matrix still = tavik::test::kIdentity;
    const Case cases[] = {
        {"still", still, kTopDown, {0, 0}},
        {"the object came half a unit from the left", Translation(-0.5f, 0, 0), kTopDown, {0.25f, 0}},
        {"the camera moved: the object was lower on the screen", still, Shifted(kTopDown, 0, -0.5f), {0, -0.25f}},
        {"both", Translation(-0.5f, 0, 0), Shifted(kTopDown, 0, -0.5f), {0.25f, -0.25f}},
        {"the previous point was behind the camera", Translation(-0.5f, 0, 0), Shifted(kTopDown, 0, 0, -1), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Target colour = MakeTarget(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT);
        const Target motion = MakeTarget(kSize, kSize, DXGI_FORMAT_R16G16_FLOAT);
        DrawSquare(colour, motion, still, c.previousWorld, kTopDown, c.previousViewProjection);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<float> shade = Read(colour);
        const std::vector<Motion> m = ReadMotion(motion);
        int wrong = 0;
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x) {
                const bool inside = x >= 24 && x < 40 && y >= 24 && y < 40;
                const Motion want = inside ? c.expected : Motion{0, 0};
                const Motion got = m[std::size_t(y) * kSize + x];
                wrong += std::fabs(got.x - want.x) > 1e-3f || std::fabs(got.y - want.y) > 1e-3f;
                wrong += At(shade, kSize, x, y) != (inside ? 1.0f : 0.0f);
            }
        EXPECT_EQ(wrong, 0) << "at the centre " << m[32 * kSize + 32].x << ", " << m[32 * kSize + 32].y;
    }
}

// The square moving right by a quarter of the view (its own width, 16
// pixels): the blur ramps it down evenly towards its left and right edges,
// along the motion, inside the square (the pixels around it did not move),
// and keeps its top and bottom edges as sharp as its middle; moving up, the
// other way round.
TEST_F(GlMotionPasses, TheMotionBlurSmearsTheSquareAlongItsMove) {
    struct Case {
        const char* what;
        Matrix previousWorld;
        bool across;  // moving along x
    };
    ID3D11PixelShader* coarse = PixelProgram("motion.hlsl", "PSMotionCoarse");
    ID3D11PixelShader* fine = PixelProgram("motion.hlsl", "PSMotionFine");
    ID3D11PixelShader* finer = PixelProgram("motion.hlsl", "PSMotionFiner");
    for (const Case& c : {Case{"right", Translation(-0.5f, 0, 0), true}, Case{"up", Translation(0, 0, -0.5f), false}}) {
        SCOPED_TRACE(c.what);
        const Target a = MakeTarget(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT);
        const Target b = MakeTarget(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT);
        const Target motion = MakeTarget(kSize, kSize, DXGI_FORMAT_R16G16_FLOAT);
        DrawSquare(a, motion, tavik::test::kIdentity, c.previousWorld, kTopDown, kTopDown);
        ASSERT_FALSE(HasFatalFailure());
        const float constants[36] = {1.0f};
        BindConstants(0, constants, sizeof constants);
        Pass(coarse, b, {{0, a.srv}, {2, motion.srv}});
        Pass(fine, a, {{0, b.srv}, {2, motion.srv}});
        Pass(finer, b, {{0, a.srv}, {2, motion.srv}});
        const std::vector<float> p = Read(b);
        // (along, across) to (x, y).
        auto at = [&](int along, int other) { return c.across ? At(p, kSize, along, other) : At(p, kSize, other, along); };
        EXPECT_GT(at(24, 32), 0.2f) << "the trailing edge takes the black behind it";
        EXPECT_LT(at(24, 32), 0.8f);
        EXPECT_NEAR(at(24, 32), at(39, 32), 0.02f) << "as the leading edge does";
        EXPECT_GT(at(32, 32), 0.9f) << "the middle, white on either side";
        for (int along = 24; along < 40; ++along) {
            EXPECT_NEAR(at(along, 24), at(along, 32), 1e-3f) << "the edges across the motion stay sharp, at " << along;
            EXPECT_NEAR(at(along, 39), at(along, 32), 1e-3f) << along;
            EXPECT_EQ(at(along, 23), 0.0f) << along;
            EXPECT_EQ(at(along, 40), 0.0f) << along;
        }
        EXPECT_EQ(at(20, 32), 0.0f) << "beside the square nothing moved";
        EXPECT_EQ(at(43, 32), 0.0f);
    }
}

}  // namespace gl_motion_passes
