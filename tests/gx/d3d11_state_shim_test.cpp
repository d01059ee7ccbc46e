// The stand-in's state objects, shaders over our bytecode container, and
// input layouts checked against a vertex shader's inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d11/d3d11.h"
#include "d3d11/d3d11_bytecode.h"
#include "gx/shim_device_fixture.h"

namespace {

using d3d11shim::Bytecode;
using d3d11shim::ComponentType;
using d3d11shim::ShaderType;

class D3D11StateShim : public tavik::test::ShimDeviceTest {};

// Only the bias varies between calls, so two results are equal descriptions exactly when their
// biases are equal.
D3D11_SAMPLER_DESC Sampler(float bias) {
    D3D11_SAMPLER_DESC d{};
    d.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    d.AddressU = d.AddressV = d.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    d.MaxAnisotropy = 1;
    d.ComparisonFunc = D3D11_COMPARISON_NEVER;
    d.MaxLOD = D3D11_FLOAT32_MAX;
    d.MipLODBias = bias;
    return d;
}

TEST_F(D3D11StateShim, EqualDescriptionsShareAnObjectUpToTheKitsLimit) {
    const D3D11_SAMPLER_DESC d = Sampler(0);
    ID3D11SamplerState* a = nullptr;
    ID3D11SamplerState* b = nullptr;
    ASSERT_EQ(m_device->CreateSamplerState(&d, &a), S_OK);
    ASSERT_EQ(m_device->CreateSamplerState(&d, &b), S_OK);
    EXPECT_EQ(a, b);
    // Both creates returned the same pointer but each took its own reference. This drops the
    // second, and a keeps the object alive for the rest of the test.
    b->Release();

    // 4,096 distinct ones live at once, then out of memory.
    std::vector<ID3D11SamplerState*> held;
    HRESULT hr = S_OK;
    // The count starts at 1 because bias 0 is already held by a. Creates 1 to 4095 fill the
    // remaining places, and i = 4096 is the one that must fail.
    for (int i = 1; i <= 4096 && hr == S_OK; ++i) {
        // Dividing by a power of two is exact in float, so no two biases round together: they run
        // from 1/512 up to 8.0.
        const D3D11_SAMPLER_DESC next = Sampler(float(i) / 512.0f);
        ID3D11SamplerState* s = nullptr;
        hr = m_device->CreateSamplerState(&next, &s);
        if (s) held.push_back(s);
    }
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(held.size(), 4095u) << "with the first, 4,096";
    ID3D11SamplerState* again = nullptr;
    // The table is still full here, so success shows that a match is found before the limit is
    // applied.
    EXPECT_EQ(m_device->CreateSamplerState(&d, &again), S_OK) << "an existing description is not new";
    again->Release();
    // Releasing one makes room.
    held.back()->Release();
    // The pointer was just released, so it must leave the list or the cleanup loop would release
    // it twice.
    held.pop_back();
    // The biases used so far are all zero or above, so -3 cannot match a live object and needs a
    // place of its own.
    const D3D11_SAMPLER_DESC fresh = Sampler(-3.0f);
    ID3D11SamplerState* s = nullptr;
    EXPECT_EQ(m_device->CreateSamplerState(&fresh, &s), S_OK);
    s->Release();
    for (auto* h : held) h->Release();
    a->Release();
}

TEST_F(D3D11StateShim, InvalidDescriptionsAreRefused) {
    D3D11_BLEND_DESC blend{};
    // Everything here is valid except the source alpha factor, SRC_COLOR. Independent blending is
    // off, so the zeroed entries for the other targets do not matter.
    blend.RenderTarget[0] = {1,
                             D3D11_BLEND_ONE,
                             D3D11_BLEND_ZERO,
                             D3D11_BLEND_OP_ADD,
                             D3D11_BLEND_SRC_COLOR,
                             D3D11_BLEND_ZERO,
                             D3D11_BLEND_OP_ADD,
                             0xF,
                             {}};
    ID3D11BlendState* bs = nullptr;
    EXPECT_EQ(m_device->CreateBlendState(&blend, &bs), E_INVALIDARG) << "a colour factor on alpha";
    // Changing this one field turns the refusal into success, which pins the earlier failure on
    // it.
    blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    EXPECT_EQ(m_device->CreateBlendState(&blend, &bs), S_OK);
    bs->Release();

    D3D11_RASTERIZER_DESC raster{};
    raster.FillMode = D3D11_FILL_SOLID;
    // The cull mode values start at 1, so a zeroed field is not "no culling" but an invalid value.
    raster.CullMode = D3D11_CULL_MODE(0);
    ID3D11RasterizerState* rs = nullptr;
    EXPECT_EQ(m_device->CreateRasterizerState(&raster, &rs), E_INVALIDARG);
    // Comparison functions also start at 1, so a fully zeroed description names none.
    D3D11_DEPTH_STENCIL_DESC ds{};
    ID3D11DepthStencilState* dss = nullptr;
    EXPECT_EQ(m_device->CreateDepthStencilState(&ds, &dss), E_INVALIDARG) << "no comparison function";
    EXPECT_EQ(m_device->CreateSamplerState(nullptr, nullptr), E_INVALIDARG);
}

// The shared valid program. SV_VertexID is generated by the pipeline rather than read from a
// vertex buffer, so a layout has to feed only the first two inputs.
Bytecode VertexProgram() {
    Bytecode b;
    b.type = ShaderType::Vertex;
    b.inputs = {{"POSITION", 0, ComponentType::Float, 3},
                {"BLENDINDICES", 0, ComponentType::UInt, 4},
                {"SV_VertexID", 0, ComponentType::UInt, 1}};
    return b;
}

TEST_F(D3D11StateShim, ShadersTakeOnlyIntactContainersOfTheirType) {
    const std::vector<unsigned char> vs = d3d11shim::WriteBytecode(VertexProgram());
    ASSERT_FALSE(vs.empty());
    Bytecode parsed;
    ASSERT_TRUE(d3d11shim::ParseBytecode(vs.data(), vs.size(), &parsed));
    EXPECT_EQ(parsed.inputs.size(), 3u);
    EXPECT_EQ(parsed.inputs[1].semantic, "BLENDINDICES");

    ID3D11VertexShader* v = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &v), S_OK);
    v->Release();
    ID3D11PixelShader* p = nullptr;
    EXPECT_EQ(m_device->CreatePixelShader(vs.data(), vs.size(), nullptr, &p), E_INVALIDARG) << "a vertex program";

    Bytecode kernel;
    kernel.type = ShaderType::Compute;
    kernel.kernel = "ClearBuffer";
    const std::vector<unsigned char> cs = d3d11shim::WriteBytecode(kernel);
    ASSERT_TRUE(d3d11shim::ParseBytecode(cs.data(), cs.size(), &parsed));
    EXPECT_EQ(parsed.kernel, "ClearBuffer");
    ID3D11ComputeShader* c = nullptr;
    ASSERT_EQ(m_device->CreateComputeShader(cs.data(), cs.size(), nullptr, &c), S_OK);
    c->Release();
    // The kernel name stays set while the type changes, and that mismatch alone makes the writer
    // return an empty container.
    kernel.type = ShaderType::Pixel;
    EXPECT_TRUE(d3d11shim::WriteBytecode(kernel).empty()) << "kernels are for compute programs";

    // Every damaged byte, a short size and a long one are refused.
    for (std::size_t i = 0; i < vs.size(); ++i) {
        std::vector<unsigned char> bad = vs;
        // Flipping one bit guarantees that the byte differs, whatever it held.
        bad[i] ^= 0x40;
        EXPECT_FALSE(d3d11shim::ParseBytecode(bad.data(), bad.size(), nullptr)) << "byte " << i;
    }
    EXPECT_FALSE(d3d11shim::ParseBytecode(vs.data(), vs.size() - 1, nullptr));
    std::vector<unsigned char> longer = vs;
    longer.push_back(0);
    EXPECT_FALSE(d3d11shim::ParseBytecode(longer.data(), longer.size(), nullptr));
    EXPECT_EQ(m_device->CreateVertexShader(nullptr, 0, nullptr, &v), E_INVALIDARG);
}

// A program's SPIR-V comes back word for word; a code section that lies
// about itself is refused even when the checksum is made to match.
TEST_F(D3D11StateShim, CodeSectionsHoldSpirvWords) {
    using d3d11shim::bytecode_detail::Load32;
    using d3d11shim::bytecode_detail::Store32;
    Bytecode b = VertexProgram();
    b.spirv = {d3d11shim::kSpirvMagic, 0x00010000u, 1, 2, 3};
    const std::vector<unsigned char> vs = d3d11shim::WriteBytecode(b);
    Bytecode parsed;
    ASSERT_TRUE(d3d11shim::ParseBytecode(vs.data(), vs.size(), &parsed));
    EXPECT_EQ(parsed.spirv, b.spirv);
    EXPECT_EQ(parsed.inputs.size(), 3u);

    Bytecode notSpirv = b;
    // Spoils only the leading magic word. The writer checks it too, so such code never gets into a
    // container.
    notSpirv.spirv[0] ^= 1;
    EXPECT_TRUE(d3d11shim::WriteBytecode(notSpirv).empty());

    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*edit)(std::vector<unsigned char>&);
    };
    // The edits rely on the header layout: the code section's byte offset is stored at 24 and its
    // byte size at 28. Five words make 20 bytes, so subtracting 1 gives 19, which is not a
    // multiple of four, while adding 4 gives 24, which is aligned but too long.
    const Case cases[] = {
        {"offset off its word",
         [](std::vector<unsigned char>& c) { Store32(c.data() + 24, Load32(c.data() + 24) + 1); }},
        {"size not whole words",
         [](std::vector<unsigned char>& c) { Store32(c.data() + 28, Load32(c.data() + 28) - 1); }},
        {"size past the end", [](std::vector<unsigned char>& c) { Store32(c.data() + 28, Load32(c.data() + 28) + 4); }},
        {"offset without size", [](std::vector<unsigned char>& c) { Store32(c.data() + 28, 0); }},
        {"offset inside the header", [](std::vector<unsigned char>& c) { Store32(c.data() + 24, 8); }},
        {"no magic word", [](std::vector<unsigned char>& c) { c[Load32(c.data() + 24)] ^= 1; }},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bad = vs;
        c.edit(bad);
        // The checksum at byte 4 covers everything from byte 8 on. It must be recomputed after the
        // edit, or each case would be refused for its checksum and the section checks would go
        // untested.
        Store32(bad.data() + 4, d3d11shim::bytecode_detail::Fnv(bad.data() + 8, bad.size() - 8));
        EXPECT_FALSE(d3d11shim::ParseBytecode(bad.data(), bad.size(), nullptr)) << c.name;
    }
}

TEST_F(D3D11StateShim, AnInputLayoutMustFeedEveryInputOfItsShader) {
    const std::vector<unsigned char> vs = d3d11shim::WriteBytecode(VertexProgram());
    const D3D11_INPUT_ELEMENT_DESC position = {
        "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // Offset 12 follows the three 4-byte floats of the position in the same slot.
    const D3D11_INPUT_ELEMENT_DESC indices = {
        "BLENDINDICES", 0, DXGI_FORMAT_R8G8B8A8_UINT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // Same size and place as the integer element, but UNORM reaches the shader as floats, so only
    // the component type is wrong.
    const D3D11_INPUT_ELEMENT_DESC floatIndices = {
        "BLENDINDICES", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // Matches no input of the program, and a layout may carry such elements.
    const D3D11_INPUT_ELEMENT_DESC extra = {
        "TEXCOORD", 3, DXGI_FORMAT_R16G16_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1};
    // Slots run from 0 to 31, so 32 is the first invalid one. The shader does not read this
    // semantic, yet the element is still validated.
    const D3D11_INPUT_ELEMENT_DESC badSlot = {
        "TEXCOORD", 0, DXGI_FORMAT_R16G16_FLOAT, 32, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    struct Case {
        const char* what;
        std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
        bool withShader;
        HRESULT expected;
    };
    const Case cases[] = {
        {"all fed, one spare", {position, indices, extra}, true, S_OK},
        {"an input not fed", {position}, true, E_INVALIDARG},
        {"integer input fed with floats", {position, floatIndices}, true, E_INVALIDARG},
        {"one semantic twice", {position, indices, indices}, true, E_INVALIDARG},
        {"slot past the last", {position, indices, badSlot}, true, E_INVALIDARG},
        {"no bytecode", {position, indices}, false, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ID3D11InputLayout* layout = nullptr;
        EXPECT_EQ(
            m_device->CreateInputLayout(c.elements.data(), UINT(c.elements.size()), c.withShader ? vs.data() : nullptr,
                                        c.withShader ? vs.size() : 0, &layout),
            c.expected);
        // The pointer starts null on each pass, so this also checks that a refused create leaves
        // no object behind.
        EXPECT_EQ(layout != nullptr, c.expected == S_OK);
        if (layout) layout->Release();
    }
}

}  // namespace
