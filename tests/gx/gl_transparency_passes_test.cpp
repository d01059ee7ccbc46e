// The transparency programs (data/shaders/oit.hlsl and glass.hlsl) on the
// stand-in's GL back end, the passes bound as the transparency stages bind
// them: three overlapping glass squares at three heights under a top-down
// camera, over a cleared scene, drawn in every order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "contentpack/hlsl_compiler.h"
#include "d3d11/d3d11.h"
#include "d3d11/d3d11_bytecode.h"
#include "gl_device_fixture.h"
#include "gl_material_constants.h"

namespace gl_transparency_passes {

using d3d11shim::ComponentType;
using d3d11shim::ShaderType;

// A pixel is 2/16 = 0.125 world units wide, and the squares' edges are all multiples of 0.25, so
// they fall between pixels and never through a pixel's centre. Coverage is therefore exact and can
// be counted by hand. A new size or square should keep this, or Fragments() and the rasteriser may
// disagree at the edges.
constexpr UINT kSize = 16;  // the view: world x and z from -1 to 1
// Stride of one list node, used for the buffer's size, its structure stride and the guard check
// alike. It has to match the node the shaders write.
constexpr UINT kNodeBytes = 12;

using Vertex = tavik::test::MaterialVertex;
using tavik::test::Camera;
using tavik::test::kIdentity;
using tavik::test::Matrix;
using tavik::test::Object;
// Down the y axis, x to the right and z up the screen; reversed depth
// grows with the height, so higher squares are nearer.
constexpr Matrix kTopDown = {1, 0, 0, 0, 0, 0, 0.1f, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1};

// A level rectangle from (x0, z0) to (x1, z1) at height y. The four floats of diffuse go unchanged
// into a constant buffer of 16 bytes, with the opacity last.
struct Glass {
    float x0, z0, x1, z1, y;
    float diffuse[4];
};
// Three squares overlapping in the middle, each over a corner of its own.
constexpr Glass kGlass[3] = {{-1, -1, 0.5f, 0.5f, 1, {0.3f, 0.05f, 0.05f, 0.5f}},
                             {-0.5f, -0.5f, 1, 1, 2, {0.05f, 0.3f, 0.05f, 0.6f}},
                             {-1, -0.25f, 1, 0.25f, 3, {0.05f, 0.05f, 0.3f, 0.4f}}};
// The clear colour of the scene. Its three colour channels differ, so a mixed-up channel shows,
// and tests recognise an untouched pixel by it.
constexpr float kScene[4] = {0.2f, 0.25f, 0.3f, 1};

// Widens a 16-bit float by hand: a normal number is (1 + mant/1024) times 2 to the power exp - 15,
// while exponent zero has no implied one and a fixed power of -14. For example 0x3800 has exp 14
// and mant 0, which gives 0.5, and 0x3C00 has exp 15, which gives 1.
float Half(std::uint16_t h) {
    const std::uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, mant = h & 1023;
    const float m = exp ? std::ldexp(1.0f + mant / 1024.0f, int(exp) - 15) : std::ldexp(mant / 1024.0f, -14);
    return sign ? -m : m;
}
using Image = std::vector<std::array<float, 4>>;

// Holds the resources shared by the techniques under test. Each technique clears the scene first,
// sets its own state, draws, and calls Unbind between passes, so the techniques can run in any
// sequence within a test and their images can be compared directly.
class GlTransparencyPasses : public tavik::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // A fatal failure or a skip inside a called function returns from that function only, so
        // it has to be asked for here before the device is used. The same holds after CullNothing.
        if (IsSkipped() || HasFatalFailure()) return;
        CullNothing();
        if (HasFatalFailure()) return;
        const D3D11_VIEWPORT vp = {0, 0, float(kSize), float(kSize), 0, 1};
        m_context->RSSetViewports(1, &vp);
        Camera c{};
        c.viewProjection = kTopDown;
        // The eye is above the highest square, which lies at y = 3, in agreement with the downward
        // view of kTopDown.
        c.cameraPosition[1] = 10;
        c.sunDirection[1] = -1;  // below: the squares take the sky's light alone
        m_camera = ConstantBuffer(&c, sizeof c);
        Object object{kIdentity, kIdentity, kIdentity, {}};
        m_object = ConstantBuffer(&object, sizeof object);
        // The rectangle of the view in whole pixels, shared by the allocation's compute program
        // and the full-screen draws, both at constant slot 0.
        const std::uint32_t rect[4] = {0, 0, kSize, kSize};
        m_rect = ConstantBuffer(rect, sizeof rect);
        // One buffer a square, in the order of kGlass, so that DrawGlass can use the same index
        // for both.
        for (const Glass& g : kGlass) m_diffuse.push_back(ConstantBuffer(g.diffuse, 16));
        m_scene = Texture(DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        m_sceneTarget = TargetView(m_scene);
        ID3D11Texture2D* depth = Texture(DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL);
        ASSERT_EQ(m_device->CreateDepthStencilView(depth, nullptr, &m_depth), S_OK);
        Keep(m_depth);
        // The test passes at greater or equal because depth is reversed: the squares lie at 0.5 +
        // 0.1 * y, so 0.6, 0.7 and 0.8, against a clear value of 0. Depth writes are off; with
        // them on, a near square drawn first would hide the ones below it and the result would
        // depend on the order.
        D3D11_DEPTH_STENCIL_DESC ds{};
        ds.DepthEnable = 1;
        ds.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
        ds.DepthFunc = D3D11_COMPARISON_GREATER_EQUAL;
        ds.FrontFace = ds.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                      D3D11_COMPARISON_ALWAYS};
        ASSERT_EQ(m_device->CreateDepthStencilState(&ds, &m_depthTest), S_OK);
        Keep(m_depthTest);
    }

    // Compiles one entry point and wraps the SPIR-V in the container that the device's Create
    // calls take. The failure is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value; the compiler's message goes into the test's output.
    std::vector<unsigned char> Code(const char* file, const char* entry, ShaderType type) {
        d3d11shim::Bytecode b;
        b.type = type;
        // Only the materials' vertex program reads vertex buffers, so only it declares inputs.
        // They must agree with the input layout in DrawGlass: three floats of position, then two
        // of texture coordinate at byte 12.
        if (type == ShaderType::Vertex && std::string(entry) == "VSMaterial")
            b.inputs = {{"POSITION", 0, ComponentType::Float, 3}, {"TEXCOORD", 0, ComponentType::Float, 2}};
        std::string error;
        EXPECT_TRUE(tavik::content::CompileHlsl(
            {std::string(TAVIK_SAMPLE_SOURCE "/shaders/") + file, entry, type, {}}, b.spirv, error))
            << error;
        return d3d11shim::WriteBytecode(b);
    }
    // Each program compiled once a test.
    ID3D11PixelShader* Pixel(const char* file, const char* entry) {
        // The key is the entry name without the file or the stage, so an entry name must be unique
        // over all programs used here. The reference stays good while the program is made, since a
        // map does not move its elements.
        IUnknown*& made = m_programs[entry];
        if (!made) {
            const auto code = Code(file, entry, ShaderType::Pixel);
            ID3D11PixelShader* p = nullptr;
            EXPECT_EQ(m_device->CreatePixelShader(code.data(), code.size(), nullptr, &p), S_OK);
            made = Keep(p);
        }
        // The cast back from IUnknown is right only because this name was stored by Pixel; asking
        // both Pixel and Compute for one name would give the wrong type.
        return static_cast<ID3D11PixelShader*>(made);
    }
    // The compute counterpart of Pixel, with the same map and the same rule on names; its programs
    // all come from oit.hlsl.
    ID3D11ComputeShader* Compute(const char* entry) {
        IUnknown*& made = m_programs[entry];
        if (!made) {
            const auto code = Code("oit.hlsl", entry, ShaderType::Compute);
            ID3D11ComputeShader* c = nullptr;
            EXPECT_EQ(m_device->CreateComputeShader(code.data(), code.size(), nullptr, &c), S_OK);
            made = Keep(c);
        }
        return static_cast<ID3D11ComputeShader*>(made);
    }
    ID3D11Texture2D* Texture(DXGI_FORMAT format, UINT bind) { return SquareTexture(kSize, format, bind); }
    ID3D11RenderTargetView* TargetView(ID3D11Resource* t) {
        ID3D11RenderTargetView* v = nullptr;
        EXPECT_EQ(m_device->CreateRenderTargetView(t, nullptr, &v), S_OK);
        return Keep(v);
    }
    ID3D11ShaderResourceView* ReadView(ID3D11Resource* t, const D3D11_SHADER_RESOURCE_VIEW_DESC* d = nullptr) {
        ID3D11ShaderResourceView* v = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(t, d, &v), S_OK);
        return Keep(v);
    }
    ID3D11BlendState* Blend(const D3D11_BLEND_DESC& d) {
        ID3D11BlendState* b = nullptr;
        EXPECT_EQ(m_device->CreateBlendState(&d, &b), S_OK);
        return Keep(b);
    }
    // Blending on, with result = source * src + target * dest, and alpha worked out by its own
    // pair of factors. All channels are written.
    static D3D11_RENDER_TARGET_BLEND_DESC Equation(D3D11_BLEND src, D3D11_BLEND dest, D3D11_BLEND srcAlpha,
                                                   D3D11_BLEND destAlpha) {
        return {1, src, dest, D3D11_BLEND_OP_ADD, srcAlpha, destAlpha, D3D11_BLEND_OP_ADD,
                D3D11_COLOR_WRITE_ENABLE_ALL, {}};
    }

    // The glass squares in the order given, through the materials' vertex program.
    void DrawGlass(const std::array<int, 3>& order) {
        // The program and its layout are made at the first draw and reused. The layout is checked
        // against the program's own input signature, so the two are made from the same bytecode.
        if (!m_vertex) {
            const auto vs = Code("material.hlsl", "VSMaterial", ShaderType::Vertex);
            ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &m_vertex), S_OK);
            Keep(m_vertex);
            const D3D11_INPUT_ELEMENT_DESC e[] = {
                {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
                {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
            ASSERT_EQ(m_device->CreateInputLayout(e, 2, vs.data(), vs.size(), &m_layout), S_OK);
            Keep(m_layout);
        }
        // Only the vertex side, the camera and the diffuse colour are set here. The caller chooses
        // the pixel program, targets, blending and depth state beforehand, which lets each pass
        // draw the same geometry.
        m_context->VSSetShader(m_vertex, nullptr, 0);
        m_context->IASetInputLayout(m_layout);
        m_context->VSSetConstantBuffers(0, 1, &m_camera);
        // Slot 0 of the pixel stage is set on each call because DrawScreen puts the rectangle
        // there.
        m_context->PSSetConstantBuffers(0, 1, &m_camera);
        m_context->VSSetConstantBuffers(1, 1, &m_object);
        for (int i : order) {
            const Glass& g = kGlass[i];
            // Corners in strip order as seen on the screen: upper left, upper right, lower left,
            // lower right. Since z points up the screen, z1 is the upper edge and takes texture
            // coordinate 0.
            Vertices(std::vector<Vertex>{
                {g.x0, g.y, g.z1, 0, 0}, {g.x1, g.y, g.z1, 1, 0}, {g.x0, g.y, g.z0, 0, 1}, {g.x1, g.y, g.z0, 1, 1}});
            m_context->PSSetConstantBuffers(2, 1, &m_diffuse[size_t(i)]);
            m_context->Draw(4, 0);
        }
    }
    // Runs a pixel program over the view with three vertices. There is no input layout, so the
    // vertex program can work only from the vertex number. Targets, blending and pixel shader
    // resources are the caller's to set first.
    void DrawScreen(ID3D11PixelShader* ps) {
        if (!m_quad) {
            const auto vs = Code("quad.hlsl", "VSQuad", ShaderType::Vertex);
            ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &m_quad), S_OK);
            Keep(m_quad);
        }
        m_context->VSSetShader(m_quad, nullptr, 0);
        m_context->IASetInputLayout(nullptr);
        // The topology is state of the context and could still be that of the glass squares.
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->PSSetShader(ps, nullptr, 0);
        m_context->PSSetConstantBuffers(0, 1, &m_rect);
        m_context->Draw(3, 0);
    }
    void ClearScene() {
        m_context->ClearRenderTargetView(m_sceneTarget, kScene);
        // Zero is the far end of reversed depth, so nothing hides the glass until something nearer
        // is drawn.
        m_context->ClearDepthStencilView(m_depth, D3D11_CLEAR_DEPTH, 0.0f, 0);
    }
    // Reads back a target of four half floats, 8 bytes a pixel with rows packed together; other
    // formats would be misread. If the read comes up short the failure is reported and a black
    // image of full size is returned, so callers can still index every pixel.
    Image Read(ID3D11Texture2D* t) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(d3d11shim::ReadSubresource(t, 0, 0, &bytes, nullptr));
        Image out(kSize * kSize);
        if (bytes.size() < out.size() * 8) return out;
        for (std::size_t p = 0; p < out.size(); ++p)
            for (int c = 0; c < 4; ++c) {
                std::uint16_t h;
                std::memcpy(&h, bytes.data() + p * 8 + std::size_t(c) * 2, 2);
                out[p][size_t(c)] = Half(h);
            }
        return out;
    }
    // Ends a pass. Direct3D 11 does not let a resource be bound for writing and reading at once
    // and drops one of the two bindings, so what one pass wrote must be let go before the next one
    // reads it. The ranges cover the highest slots used here, 11 for reads and 3 for writes.
    void Unbind() {
        ID3D11ShaderResourceView* none[16] = {};
        m_context->PSSetShaderResources(0, 16, none);
        m_context->CSSetShaderResources(0, 16, none);
        ID3D11UnorderedAccessView* noViews[4] = {};
        m_context->CSSetUnorderedAccessViews(0, 4, noViews, nullptr);
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
        // A null state brings back the defaults: no blending, all samples enabled.
        m_context->OMSetBlendState(nullptr, nullptr, ~0u);
        m_context->OMSetDepthStencilState(nullptr, 0);
    }

    // The squares alpha-blended far to near with the glass's own colour:
    // what a sorted composite gives.
    Image Sorted() {
        ClearScene();
        D3D11_BLEND_DESC bd{};
        bd.RenderTarget[0] =
            Equation(D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ZERO, D3D11_BLEND_ONE);
        m_context->OMSetBlendState(Blend(bd), nullptr, ~0u);
        // No depth target is bound; the drawing order alone decides the result.
        m_context->OMSetRenderTargets(1, &m_sceneTarget, nullptr);
        m_context->PSSetShader(Pixel("material.hlsl", "PSStandard"), nullptr, 0);
        // kGlass is listed by rising height, and the camera is above, so 0, 1, 2 is farthest
        // first.
        DrawGlass({0, 1, 2});
        Unbind();
        return Read(m_scene);
    }

    // The fragment lists' passes as the stage submits them, with a node
    // buffer of budget nodes followed by guard words; the fragments the
    // count reserved in *reserved.
    struct Lists {
        ID3D11Texture2D* layers;
        ID3D11Buffer *count, *nodes;
        ID3D11UnorderedAccessView *countView, *indexView, *nodesView;
        ID3D11ShaderResourceView *layersRead, *indexRead, *nodesRead;
        ID3D11Texture2D* index;
        UINT budget;
    };
    Lists MakeLists(UINT budget) {
        Lists l{};
        l.budget = budget;
        // An 8-bit target holds up to 255 units a pixel, well above the three squares that can
        // overlap.
        l.layers = Texture(DXGI_FORMAT_R8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        l.layersRead = ReadView(l.layers);
        l.index = Texture(DXGI_FORMAT_R32_UINT, D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE);
        EXPECT_EQ(m_device->CreateUnorderedAccessView(l.index, nullptr, &l.indexView), S_OK);
        Keep(l.indexView);
        l.indexRead = ReadView(l.index);
        // A single 32-bit counter, seen through a typed view of one element.
        const D3D11_BUFFER_DESC cd = {4, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, 0, 0};
        EXPECT_EQ(m_device->CreateBuffer(&cd, nullptr, &l.count), S_OK);
        Keep(l.count);
        D3D11_UNORDERED_ACCESS_VIEW_DESC cv{};
        cv.Format = DXGI_FORMAT_R32_UINT;
        cv.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        cv.Buffer = {0, 1, 0};
        EXPECT_EQ(m_device->CreateUnorderedAccessView(l.count, &cv, &l.countView), S_OK);
        Keep(l.countView);
        // The whole buffer starts as 0xA5, so a changed guard byte stands out. With a budget of
        // 176 the nodes take bytes 0 to 2111 and the guard bytes 2112 to 2303.
        const std::vector<unsigned char> guard((budget + kGuard) * kNodeBytes, 0xA5);
        const D3D11_BUFFER_DESC nd = {(budget + kGuard) * kNodeBytes, D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE, 0,
                                      D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, kNodeBytes};
        const D3D11_SUBRESOURCE_DATA init = {guard.data(), 0, 0};
        EXPECT_EQ(m_device->CreateBuffer(&nd, &init, &l.nodes), S_OK);
        Keep(l.nodes);
        D3D11_UNORDERED_ACCESS_VIEW_DESC nv{};
        nv.Format = DXGI_FORMAT_UNKNOWN;
        nv.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        // The view ends at the budget, not at the buffer's end; the guard lies outside it.
        nv.Buffer = {0, budget, 0};
        EXPECT_EQ(m_device->CreateUnorderedAccessView(l.nodes, &nv, &l.nodesView), S_OK);
        Keep(l.nodesView);
        D3D11_SHADER_RESOURCE_VIEW_DESC sv{};
        sv.Format = DXGI_FORMAT_UNKNOWN;
        sv.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        sv.Buffer = {0, budget};
        l.nodesRead = ReadView(l.nodes, &sv);
        return l;
    }
    // Nodes of padding behind the budget, 192 bytes in all.
    static constexpr UINT kGuard = 16;

    // Runs the four passes in the order they depend on: count the layers of each pixel, reserve a
    // range for each, write the fragments into the ranges, then resolve them over the scene. The
    // count and the layers are cleared on each call, but the index and the nodes keep what the
    // last call left. The lists can be used again for another order.
    Image FragmentLists(const std::array<int, 3>& order, const Lists& l, std::uint32_t* reserved) {
        ClearScene();
        // Counting: one unit a layer, depth-tested.
        const float none[4] = {};
        ID3D11RenderTargetView* layersTarget = TargetView(l.layers);
        m_context->ClearRenderTargetView(layersTarget, none);
        D3D11_BLEND_DESC add{};
        // Plain addition, so the layer count of a pixel does not depend on the order of the
        // squares.
        add.RenderTarget[0] = Equation(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ONE);
        m_context->OMSetBlendState(Blend(add), nullptr, ~0u);
        // Counting and collection use the same depth state and depth target. If collection let
        // through a fragment that counting had refused, a pixel would have more fragments than its
        // reserved range.
        m_context->OMSetDepthStencilState(m_depthTest, 0);
        m_context->OMSetRenderTargets(1, &layersTarget, m_depth);
        m_context->PSSetShader(Pixel("glass.hlsl", "PSGlassCount"), nullptr, 0);
        DrawGlass(order);
        Unbind();
        // Allocation, from the count cleared to zero.
        const UINT zeros[4] = {};
        m_context->ClearUnorderedAccessViewUint(l.countView, zeros);
        // The array position is the register: count at 0, index at 1, nothing at 2, nodes at 3.
        ID3D11UnorderedAccessView* views[4] = {l.countView, l.indexView, nullptr, l.nodesView};
        // Initial values matter only to views with a hidden counter, and these have none; the real
        // counter was cleared just above.
        const UINT reset[4] = {0, 0, 0, 0};
        m_context->CSSetUnorderedAccessViews(0, 4, views, reset);
        m_context->CSSetShaderResources(11, 1, &l.layersRead);
        m_context->CSSetConstantBuffers(0, 1, &m_rect);
        m_context->CSSetShader(Compute("CSOitAllocate"), nullptr, 0);
        // Groups are rounded up so that a size which is not a multiple of 8 is still covered: 16
        // gives 2 groups each way, 17 would give 3.
        m_context->Dispatch((kSize + 7) / 8, (kSize + 7) / 8, 1);
        Unbind();
        // Taken before collection, so this is what allocation asked for and not what was stored;
        // it may be larger than the budget.
        std::memcpy(reserved, d3d11shim::BufferBytes(l.count), 4);
        // Collection: no colour target, the index and the nodes written.
        m_context->OMSetDepthStencilState(m_depthTest, 0);
        ID3D11UnorderedAccessView* written[3] = {l.indexView, nullptr, l.nodesView};
        // The views start at slot 1, which puts the index at 1 and the nodes at 3, the same
        // registers as in allocation. The count is not needed any more and stays unbound.
        m_context->OMSetRenderTargetsAndUnorderedAccessViews(0, nullptr, m_depth, 1, 3, written, reset);
        m_context->PSSetShader(Pixel("glass.hlsl", "PSGlassCollect"), nullptr, 0);
        DrawGlass(order);
        Unbind();
        // Composite in place: scene x transmittance + colour, by the dual-source blend.
        D3D11_BLEND_DESC dual{};
        // The second output of the program scales the target. With a scene of 0.2, a transmittance
        // of 0.5 and a colour of 0.1, the pixel becomes 0.1 + 0.2 * 0.5 = 0.2. The scene is only a
        // blend target here and never a shader input, so no copy of it is needed.
        dual.RenderTarget[0] = Equation(D3D11_BLEND_ONE, D3D11_BLEND_SRC1_COLOR, D3D11_BLEND_ONE, D3D11_BLEND_ONE);
        m_context->OMSetBlendState(Blend(dual), nullptr, ~0u);
        m_context->OMSetRenderTargets(1, &m_sceneTarget, nullptr);
        m_context->PSSetShaderResources(1, 1, &l.indexRead);
        m_context->PSSetShaderResources(3, 1, &l.nodesRead);
        m_context->PSSetShaderResources(11, 1, &l.layersRead);
        DrawScreen(Pixel("oit.hlsl", "PSPllComposite"));
        Unbind();
        return Read(m_scene);
    }

    // Collects all squares at once into sums and products, which do not care about order, then
    // resolves them in one full-screen draw. The answer is in a new texture; the scene itself
    // stays as cleared.
    Image WeightedBlended(const std::array<int, 3>& order) {
        ClearScene();
        ID3D11Texture2D* accumulated =
            Texture(DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        ID3D11Texture2D* revealage =
            Texture(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        ID3D11Texture2D* delta = Texture(DXGI_FORMAT_R8G8_SNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        ID3D11RenderTargetView* targets[3] = {TargetView(accumulated), TargetView(revealage), TargetView(delta)};
        // The starting values are the neutral ones of each equation: zero for sums, one for the
        // product in the revealage's colour. The revealage's alpha is a sum too, so it starts at
        // zero.
        const float zero[4] = {}, one[4] = {1, 1, 1, 0};
        m_context->ClearRenderTargetView(targets[0], zero);
        m_context->ClearRenderTargetView(targets[1], one);
        m_context->ClearRenderTargetView(targets[2], zero);
        D3D11_BLEND_DESC bd{};
        // Without this the first target's equation would apply to all three, and the revealage
        // would be added up instead of multiplied.
        bd.IndependentBlendEnable = 1;
        bd.RenderTarget[0] = Equation(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ONE);
        // Each fragment multiplies the colour by one minus its own value: outputs of 0.5 and 0.6
        // leave 1 * 0.5 * 0.4 = 0.2 in either order.
        bd.RenderTarget[1] =
            Equation(D3D11_BLEND_ZERO, D3D11_BLEND_INV_SRC_COLOR, D3D11_BLEND_ONE, D3D11_BLEND_ONE);
        bd.RenderTarget[2] = bd.RenderTarget[0];
        m_context->OMSetBlendState(Blend(bd), nullptr, ~0u);
        m_context->OMSetDepthStencilState(m_depthTest, 0);
        m_context->OMSetRenderTargets(3, targets, m_depth);
        m_context->PSSetShader(Pixel("glass.hlsl", "PSGlassWbCollect"), nullptr, 0);
        DrawGlass(order);
        Unbind();
        // The composite reads the scene and writes the second accumulator.
        ID3D11Texture2D* second =
            Texture(DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        ID3D11RenderTargetView* secondTarget = TargetView(second);
        // Slots 0 to 2 take the collected targets and slot 4 the scene, with slot 3 left empty.
        // Because the scene is read here, it cannot also be the target.
        ID3D11ShaderResourceView* inputs[5] = {ReadView(accumulated), ReadView(revealage), ReadView(delta), nullptr,
                                               ReadView(m_scene)};
        m_context->OMSetRenderTargets(1, &secondTarget, nullptr);
        m_context->PSSetShaderResources(0, 5, inputs);
        DrawScreen(Pixel("oit.hlsl", "PSWbComposite"));
        Unbind();
        return Read(second);
    }

    // The largest difference in any colour channel of any pixel. Alpha is left out, as the
    // techniques blend it differently. Both images need the same number of pixels; tests also pass
    // images of one pixel to compare single places.
    static float Apart(const Image& a, const Image& b) {
        float most = 0;
        for (std::size_t p = 0; p < a.size(); ++p)
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a[p][size_t(c)] - b[p][size_t(c)]));
        return most;
    }
    // Begins with the sorted order, since next_permutation returns false once it wraps round to
    // it; this yields all 3! = 6 orders.
    static std::vector<std::array<int, 3>> EveryOrder() {
        std::vector<std::array<int, 3>> orders;
        std::array<int, 3> o = {0, 1, 2};
        do orders.push_back(o);
        while (std::next_permutation(o.begin(), o.end()));
        return orders;
    }
    // Pixels each number of squares covers: the fragments a view collects.
    static UINT Fragments() {
        // The expected count from geometry alone, without the GPU: 12 * 12 for each of the first
        // two squares and 16 * 4 for the third, so 144 + 144 + 64 = 352.
        UINT n = 0;
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x) {
                // The world position of the pixel's centre. Row 0 is the top of the image, so z
                // falls as y grows, from 0.9375 down to -0.9375.
                const float wx = (x + 0.5f) / kSize * 2 - 1, wz = 1 - (y + 0.5f) / kSize * 2;
                for (const Glass& g : kGlass) n += wx > g.x0 && wx < g.x1 && wz > g.z0 && wz < g.z1;
            }
        return n;
    }

    ID3D11Buffer *m_camera = nullptr, *m_object = nullptr, *m_rect = nullptr;
    std::vector<ID3D11Buffer*> m_diffuse;
    ID3D11Texture2D* m_scene = nullptr;
    ID3D11RenderTargetView* m_sceneTarget = nullptr;
    ID3D11DepthStencilView* m_depth = nullptr;
    ID3D11DepthStencilState* m_depthTest = nullptr;
    // Null until DrawGlass or DrawScreen first needs them; the input layout below is made together
    // with m_vertex.
    ID3D11VertexShader *m_vertex = nullptr, *m_quad = nullptr;
    std::map<std::string, IUnknown*> m_programs;
    ID3D11InputLayout* m_layout = nullptr;
};

// Every order gives the sorted composite; the count reserves exactly the
// fragments drawn.
TEST_F(GlTransparencyPasses, FragmentListsGiveTheSortedCompositeInEveryOrder) {
    const Image sorted = Sorted();
    // The middle, under all three squares, is none of their colours alone.
    const auto& middle = sorted[kSize / 2 * kSize + kSize / 2];
    EXPECT_GT(std::abs(middle[0] - kScene[0]) + std::abs(middle[1] - kScene[1]), 0.05f);
    // Three nodes for each pixel, 768 in all, which is enough even if every square covered the
    // whole view.
    const Lists lists = MakeLists(kSize * kSize * 3);
    for (const auto& order : EveryOrder()) {
        std::uint32_t reserved = 0;
        const Image drawn = FragmentLists(order, lists, &reserved);
        EXPECT_EQ(reserved, Fragments());
        // Half floats from 0.25 to 0.5 are 1/4096 apart, so the tolerance is about eight such
        // steps.
        EXPECT_LT(Apart(drawn, sorted), 2e-3f) << order[0] << order[1] << order[2];
    }
}

// A node buffer too small for the view: the pixels whose ranges do not fit
// draw the scene alone, the rest as with room enough, and nothing past the
// buffer's end is written.
TEST_F(GlTransparencyPasses, AFullNodeBufferDropsWholePixelsAndWritesNothingPastItsEnd) {
    std::uint32_t reserved = 0;
    const Image full = FragmentLists({0, 1, 2}, MakeLists(kSize * kSize * 3), &reserved);
    // Half of the 352 fragments, so 176 nodes: some pixels must go without and others still fit.
    const UINT budget = Fragments() / 2;
    const Lists small = MakeLists(budget);
    const Image drawn = FragmentLists({2, 0, 1}, small, &reserved);
    EXPECT_EQ(reserved, Fragments());  // the count asked, past the budget
    UINT dropped = 0, kept = 0;
    for (std::size_t p = 0; p < drawn.size(); ++p) {
        // A pixel that holds only part of its layers would match neither image, which is how a
        // half-written list is caught.
        const bool asFull = Apart({drawn[p]}, {full[p]}) < 2e-3f;
        const bool scene = std::abs(drawn[p][0] - kScene[0]) + std::abs(drawn[p][1] - kScene[1]) +
                               std::abs(drawn[p][2] - kScene[2]) <
                           2e-3f;
        EXPECT_TRUE(asFull || scene) << "pixel " << p;
        // A pixel with no glass matches both images and counts as neither dropped nor kept, so the
        // two totals speak of glass pixels alone.
        dropped += scene && !asFull;
        kept += asFull && !scene;
    }
    EXPECT_GT(dropped, 0u);
    EXPECT_GT(kept, 0u);
    const auto* bytes = static_cast<const unsigned char*>(d3d11shim::BufferBytes(small.nodes));
    for (UINT b = budget * kNodeBytes; b < (budget + kGuard) * kNodeBytes; ++b)
        ASSERT_EQ(bytes[b], 0xA5) << "byte " << b << " past the buffer's end";
}

// Weighted blending is the same image whatever the order, within the
// rounding of its half-float sums, and shows each square over the scene.
TEST_F(GlTransparencyPasses, WeightedBlendingGivesOneImageInEveryOrder) {
    const Image first = WeightedBlended({0, 1, 2});
    const Image sorted = Sorted();
    // The tolerance is about one step of the 8-bit revealage, 1/255.
    for (const auto& order : EveryOrder()) EXPECT_LT(Apart(WeightedBlended(order), first), 4e-3f);
    // One square alone over the scene is exact; the overlaps are weighted.
    const std::size_t corner = (kSize - 2) * kSize + 1;  // the first square's corner
    EXPECT_LT(Apart({first[corner]}, {sorted[corner]}), 4e-3f);
    // Guards against a pass that draws nothing, which would give the same image in every order.
    EXPECT_GT(Apart({first[corner]}, {{kScene[0], kScene[1], kScene[2], 1}}), 0.05f);
    const std::size_t far = 1;  // the top-left: no square
    EXPECT_LT(Apart({first[far]}, {{kScene[0], kScene[1], kScene[2], 1}}), 1e-3f);
}

}  // namespace gl_transparency_passes
