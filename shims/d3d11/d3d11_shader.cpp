// The stand-in's shaders and input layouts over our own bytecode container
// (d3d11_bytecode.h).
#include <strings.h>

#include <atomic>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "d3d11/d3d11.h"
#include "d3d11/d3d11_bytecode.h"
#include "d3d11/d3d11_gl.h"
#include "d3d11/d3d11_resources.h"

namespace d3d11shim {
namespace {

// A number no shader has had before, so a program keyed by its shaders'
// numbers is never taken for another's made at the same address.
std::uint64_t NewShaderId() {
    static std::atomic<std::uint64_t> s_next{0};
    // The pre-increment makes 1 the first number given out, which leaves 0 free for ShaderId to
    // mean "not a shader". Being atomic, it gives shaders made on different threads different
    // numbers.
    return ++s_next;
}

// What every shader kind keeps beside its interface. It can't be copied because the destructor has
// the GL back end forget the id: a copy carrying the same id would have it forgotten while the
// other shader still lived.
struct ShaderRecord {
    ShaderRecord() = default;
    ShaderRecord(const ShaderRecord&) = delete;
    ShaderRecord& operator=(const ShaderRecord&) = delete;
    ~ShaderRecord() { detail::GlForgetShader(id); }
    Bytecode code;
    const std::uint64_t id = NewShaderId();
    std::string name;  // what the program is, for log lines; may be empty
};

// One class template for six shader kinds, all tagged ObjectType::Shader. The tag alone therefore
// doesn't tell which instantiation an object is, and FindShaderRecord has to compare the class
// too.
template <class Interface>
class ShaderImpl final : public Interface, public ShaderRecord {
public:
    explicit ShaderImpl(Bytecode&& b) : Interface(ObjectType::Shader) { code = std::move(b); }
};

class InputLayoutImpl final : public ID3D11InputLayout {
public:
    InputLayoutImpl() : ID3D11InputLayout(ObjectType::InputLayout) {}
    // Filled by CreateInputLayout before the layout is handed out. LayoutElements returns a
    // pointer to this very vector, so it is good only as long as the layout lives.
    std::vector<detail::LayoutElement> elements;
};

// The shared body of the six Create*Shader calls. Bytecode of another stage is refused like
// bytecode that doesn't parse, and so is any class linkage. A null out only validates: nothing is
// made and the answer is S_FALSE.
template <class Interface>
HRESULT CreateShader(ID3D11Device* device, const char* call, ShaderType type, const void* code, std::size_t size,
                     ID3D11ClassLinkage* linkage, Interface** out) {
    Bytecode parsed;
    HRESULT hr = S_OK;
    // The arguments are judged first, so a call with bad ones never reaches detail::Call.
    if (!code || linkage || !ParseBytecode(code, size, &parsed) || parsed.type != type)
        hr = E_INVALIDARG;
    else
        hr = detail::Call(call);
    if (hr == S_OK && out) {
        *out = new (std::nothrow) ShaderImpl<Interface>(std::move(parsed));
        if (!*out) hr = E_OUTOFMEMORY;
    }
    // Noted before the result is turned into S_FALSE, so a successful validation is passed on as
    // S_OK.
    detail::Note(device, call, hr);
    return hr == S_OK && !out ? S_FALSE : hr;
}

// These two overloads let Feeds run over the caller's descriptions and over a finished layout's
// own elements alike.
const char* NameOf(const D3D11_INPUT_ELEMENT_DESC& e) { return e.SemanticName; }
const char* NameOf(const detail::LayoutElement& e) { return e.SemanticName.c_str(); }

// The type a shader sees when it reads the format. The kFloat flag decides first, then the
// format's name: one with _UINT in it gives UInt, while a UNORM format reaches the shader as
// Float.
ComponentType ComponentOf(const FormatInfo& f) {
    if (f.flags & kFloat) return ComponentType::Float;
    const char* name = f.name;
    if (std::strstr(name, "_UINT")) return ComponentType::UInt;
    if (std::strstr(name, "_SINT")) return ComponentType::SInt;
    return ComponentType::Float;  // UNORM, SNORM
}

// Every input of the shader's signature fed by an element of its type.
template <class Element>
bool Feeds(const Element* elements, std::size_t count, const Bytecode& vs) {
    // Elements no input asks for do no harm; only the shader's side must be complete. Names
    // compare without regard to case, so "texcoord" 1 feeds TEXCOORD 1.
    for (const SignatureElement& input : vs.inputs) {
        bool fed = false;
        for (std::size_t i = 0; i < count && !fed; ++i) {
            const Element& e = elements[i];
            if (e.SemanticIndex != input.index || strcasecmp(NameOf(e), input.semantic.c_str())) continue;
            // A matching name with the wrong type fails at once, even for an SV_ input. The format
            // lookup isn't checked for null: ValidLayout has refused unknown formats before any
            // element gets here.
            if (ComponentOf(*FindFormat(e.Format)) != input.type) return false;
            fed = true;
        }
        // System values are made by the pipeline, not fed.
        if (!fed && strncasecmp(input.semantic.c_str(), "SV_", 3) != 0) return false;
    }
    return true;
}

// The kit's element rules, then every shader input fed with its type.
bool ValidLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const Bytecode& vs) {
    // No elements at all is allowed, even with a null pointer. Such a layout then passes only if
    // all the shader's inputs are system values.
    if (count > D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT || (count && !elements)) return false;
    for (UINT i = 0; i < count; ++i) {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        const FormatInfo* f = FindFormat(e.Format);
        // Names are checked before the duplicate search below, which compares them with strcasecmp
        // and can't take a null one.
        if (!e.SemanticName || !e.SemanticName[0] || !f || (f->flags & (kTypeless | kCompressed | kDepth)))
            return false;
        // The slot's bound also matters to CreateInputLayout, which indexes its table of next
        // offsets by slot.
        if (e.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT || e.InputSlotClass > 1) return false;
        if (e.InputSlotClass == D3D11_INPUT_PER_VERTEX_DATA && e.InstanceDataStepRate != 0) return false;
        // The append marker is not a multiple of 4 itself, so it has to be let through by name. An
        // explicit offset of 12 passes, 6 doesn't.
        if (e.AlignedByteOffset != D3D11_APPEND_ALIGNED_ELEMENT && (e.AlignedByteOffset % 4) != 0) return false;
        // Compares with the elements already accepted: "Position" 0 and "POSITION" 0 are the same
        // semantic, "POSITION" 1 is another.
        for (UINT j = 0; j < i; ++j)
            if (elements[j].SemanticIndex == e.SemanticIndex && !strcasecmp(elements[j].SemanticName, e.SemanticName))
                return false;
    }
    // Comes last, as Feeds relies on the names and formats checked above.
    return Feeds(elements, count, vs);
}

}  // namespace

namespace {
// The record behind a shader of the stand-in, found from its kind and its
// exact class: the draws look their shaders up, and a dynamic cast each
// time walked the type information.
template <class... Interfaces>
const ShaderRecord* FindShaderRecord(const IUnknown* shader) {
    // Null has to be turned away before typeid, which throws on a dereferenced null pointer.
    if (!shader || shader->ShimType() != ObjectType::Shader) return nullptr;
    const std::type_info& type = typeid(*shader);
    // The fold tries one interface after another and stops at the first whose class matches,
    // setting record on the way. Comparing exact types is enough because ShaderImpl is final.
    const ShaderRecord* record = nullptr;
    (void)((type == typeid(ShaderImpl<Interfaces>) &&
            (record = static_cast<const ShaderImpl<Interfaces>*>(shader), true)) ||
           ...);
    return record;
}

// The list of shader kinds the lookups know. A kind left out would be created but have no code,
// number or name found for it.
const ShaderRecord* ShaderRecordOf(const IUnknown* shader) {
    return FindShaderRecord<ID3D11VertexShader, ID3D11PixelShader, ID3D11ComputeShader, ID3D11HullShader,
                            ID3D11DomainShader, ID3D11GeometryShader>(shader);
}
}  // namespace

// The first non-empty name stays: naming a shader again changes nothing, yet still returns true.
// False means a null name or an object that isn't a shader.
bool NameShader(IUnknown* shader, const char* name) {
    auto* record = const_cast<ShaderRecord*>(ShaderRecordOf(shader));
    if (!record || !name) return false;
    if (record->name.empty()) record->name = name;
    return true;
}

namespace detail {
// Points into the shader and takes no reference, so the caller must keep the shader alive while
// using it.
const Bytecode* ShaderCode(const IUnknown* shader) {
    const ShaderRecord* record = ShaderRecordOf(shader);
    return record ? &record->code : nullptr;
}

std::uint64_t ShaderId(const IUnknown* shader) {
    const ShaderRecord* record = ShaderRecordOf(shader);
    return record ? record->id : 0;
}

const char* ShaderName(const IUnknown* shader) {
    const ShaderRecord* record = ShaderRecordOf(shader);
    return record && !record->name.empty() ? record->name.c_str() : nullptr;
}

// An unnamed shader with id 7 gives: number 7. Null or an object that isn't a shader gives: number
// 0.
std::string ProgramName(const IUnknown* shader) {
    if (const char* name = ShaderName(shader)) return std::string("\"") + name + "\"";
    return "number " + std::to_string(ShaderId(shader));
}

const std::vector<LayoutElement>* LayoutElements(const ID3D11InputLayout* layout) {
    // Every input layout of the stand-in is one.
    if (!layout || layout->ShimType() != ObjectType::InputLayout) return nullptr;
    return &static_cast<const InputLayoutImpl*>(layout)->elements;
}

// Lets a layout be checked against a vertex shader other than the one it was created with. A null
// layout feeds nothing, not even a shader without inputs.
bool LayoutFeeds(const ID3D11InputLayout* layout, const Bytecode& vs) {
    const auto* elements = LayoutElements(layout);
    return elements && Feeds(elements->data(), elements->size(), vs);
}
}  // namespace detail
}  // namespace d3d11shim

using d3d11shim::ShaderType;

// This and the five calls below differ only in the stage they demand of the bytecode and the name
// they report.
HRESULT ID3D11Device::CreateVertexShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                                         ID3D11VertexShader** shader) {
    return d3d11shim::CreateShader(this, "CreateVertexShader", ShaderType::Vertex, code, size, linkage, shader);
}
HRESULT ID3D11Device::CreatePixelShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                                        ID3D11PixelShader** shader) {
    return d3d11shim::CreateShader(this, "CreatePixelShader", ShaderType::Pixel, code, size, linkage, shader);
}
HRESULT ID3D11Device::CreateHullShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                                       ID3D11HullShader** shader) {
    return d3d11shim::CreateShader(this, "CreateHullShader", ShaderType::Hull, code, size, linkage, shader);
}
HRESULT ID3D11Device::CreateDomainShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                                         ID3D11DomainShader** shader) {
    return d3d11shim::CreateShader(this, "CreateDomainShader", ShaderType::Domain, code, size, linkage, shader);
}
HRESULT ID3D11Device::CreateGeometryShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                                           ID3D11GeometryShader** shader) {
    return d3d11shim::CreateShader(this, "CreateGeometryShader", ShaderType::Geometry, code, size, linkage, shader);
}
HRESULT ID3D11Device::CreateComputeShader(const void* code, std::size_t size, ID3D11ClassLinkage* linkage,
                                          ID3D11ComputeShader** shader) {
    return d3d11shim::CreateShader(this, "CreateComputeShader", ShaderType::Compute, code, size, linkage, shader);
}

HRESULT ID3D11Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* vsCode,
                                        std::size_t vsSize, ID3D11InputLayout** layout) {
    // Needed only to check the elements against the shader's inputs; the layout keeps nothing of
    // it.
    d3d11shim::Bytecode vs;
    HRESULT hr = S_OK;
    // The kit refuses a layout without the shader it feeds.
    if (!vsCode || !d3d11shim::ParseBytecode(vsCode, vsSize, &vs) || vs.type != ShaderType::Vertex ||
        !d3d11shim::ValidLayout(elements, count, vs))
        hr = E_INVALIDARG;
    else
        hr = d3d11shim::detail::Call("CreateInputLayout");
    if (hr == S_OK && layout) {
        auto* made = new (std::nothrow) d3d11shim::InputLayoutImpl();
        if (!made) hr = E_OUTOFMEMORY;
        // Offsets resolved as the kit lays elements out: appended ones follow
        // the previous element of their slot.
        UINT next[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
        // When the allocation failed the loop is skipped, and the caller's pointer is set to null
        // below.
        for (UINT i = 0; made && i < count; ++i) {
            const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
            d3d11shim::detail::LayoutElement k;
            // Copied into a string of the layout's own, so the caller's name needn't outlive the
            // call.
            k.SemanticName = e.SemanticName;
            k.SemanticIndex = e.SemanticIndex;
            k.Format = e.Format;
            k.InputSlot = e.InputSlot;
            // For example, a 12-byte element appended first in slot 0 lands at 0, and an 8-byte
            // one appended after it at 12, leaving 20 as that slot's next offset. Other slots
            // count on their own.
            k.AlignedByteOffset =
                e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? next[e.InputSlot] : e.AlignedByteOffset;
            k.InputSlotClass = e.InputSlotClass;
            k.InstanceDataStepRate = e.InstanceDataStepRate;
            k.bytes = d3d11shim::FindFormat(e.Format)->blockBytes;
            // Follows an explicit offset as well: 8 bytes placed at 24 make the next appended
            // element start at 32.
            next[e.InputSlot] = k.AlignedByteOffset + k.bytes;
            made->elements.push_back(std::move(k));
        }
        *layout = made;
    }
    d3d11shim::detail::Note(this, "CreateInputLayout", hr);
    return hr == S_OK && !layout ? S_FALSE : hr;
}
