// The AOFX implementation object's fixed resources, tap patterns, layer
// textures, techniques and teardown.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "render/aofx/aofx_context.h"
#include "tavik/core/log.h"

namespace tavik {

// Builds, sizes and frees the GPU objects behind a layered ambient-occlusion effect, and generates
// its sample taps. A context carries the settings; the single AOFX_OpaqueDesc instance holds the
// ids and remembers what they were built for. cbInitialize comes first, since it adopts the device
// that the release functions later use, and a device change there also drops the resolved shaders
// and textures. ResolveShaders and UpdateTextures follow; the latter compares each layer with its
// remembered state and recreates what differs. Release must run before exit, because the
// destructor checks the ids without freeing them.
AofxContext::AofxContext() {
    for (u32 i = 0; i < kAofxLayers; ++i) {
        // -1 means the layer is off: UpdateTextures gives it null textures, while 0 to 3 pick the
        // deinterleave factor in AofxSizeOfLayer.
        m_layerProcess[i] = -1;
        m_blurRadius[i] = -1;
        m_sampleQuality[i] = 0;
        m_normalOption[i] = 0;
        m_tapType[i] = 0;
        m_layerScale[i] = 1.0f;
        m_power[i] = 1.0f;
        m_outerRadius[i] = m_innerRadius[i] = m_recipFadeDistance[i] = 0.0f;
        m_linearIntensity[i] = m_normalScale[i] = 0.0f;
        m_farCut[i] = m_far[i] = m_nearCut[i] = m_near[i] = 0.0f;
        m_blurThreshold[i] = m_upsampleThreshold[i] = 0.0f;
    }
}

// Gives a layer's scaled size (lw, lh) and the size of one deinterleaved slice (dw, dh). An input
// of 1920x1080 at scale 0.5 with process 2 gives 960x540, factor 4 and slices of 240x135. A layer
// index out of range returns all zeros.
AofxLayerSize AofxSizeOfLayer(const AofxContext& context, u32 layer) {
    AofxLayerSize s{};
    if (!tqVerifyMsg(layer < kAofxLayers, "layer < 3")) return s;
    // An off layer (-1) clamps to 0 and so gets factor 1; the clamp also keeps the shift below
    // between 1 and 8.
    const s32 process = std::clamp(context.m_layerProcess[layer], 0, 3);
    s.factor = 1u << process;
    // The product in single precision, truncated.
    const float w = float(context.m_inputWidth) * context.m_layerScale[layer];
    const float h = float(context.m_inputHeight) * context.m_layerScale[layer];
    // The comparison comes before the cast because converting a negative or NaN float to unsigned
    // is undefined. Such values, and products below 1, end up as a size of 1.
    s.lw = std::max(1u, w >= 1.0f ? u32(w) : 0u);
    s.lh = std::max(1u, h >= 1.0f ? u32(h) : 0u);
    // Rounds up so that the slices cover the whole layer: a width of 961 at factor 4 gives 241,
    // where plain division would lose the last column.
    s.dw = (s.lw + s.factor - 1) / s.factor;
    s.dh = (s.lh + s.factor - 1) / s.factor;
    return s;
}

namespace {

// The taps of one pattern go to these records, so the first ones land
// where the shader reads its closest rings.
constexpr u8 kAofxTapOrder[kAofxTaps] = {24, 16, 25, 26, 8,  9,  17, 27, 0,  1,  10, 18, 2,  3,  11, 19,
                                          4,  5,  12, 20, 6,  7,  13, 21, 14, 15, 22, 28, 29, 23, 30, 31};

u32 AofxFloatBits(float f) {
    u32 u;
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules, as a
    // pointer cast would.
    std::memcpy(&u, &f, 4);
    return u;
}

// The classic integer noise, in unsigned arithmetic so the wrap-around is
// defined.
float AofxNextSeed(float seed) {
    // Hashes the bits of the seed, not its value, into a float from -1 to 1. The same input gives
    // the same output, so the chain of seeds repeats on every run.
    u32 n = AofxFloatBits(seed);
    n = (n << 13) ^ n;
    u32 t = n * (n * n * 15731u + 789221u) - 771171059u;
    // Clearing the top bit leaves 0 to 2^31 - 1, which the 2^-30 factor maps to 0 to 2 before the
    // subtraction.
    t &= 0x7FFFFFFFu;
    const float scaled = float(t) * 9.31322574615478515625e-10f;  // 2^-30
    return 1.0f - scaled;
}

// A local generator: the process-wide rand would be shared with anything
// else that draws from it.
struct AofxTapGenerator {
    u32 state;
    u32 Next() {
        state = state * 214013u + 2531011u;
        // Returns 15 bits, 0 to 32767, from the upper half of the state. From state 0 the first
        // step stores 2531011 and returns 38.
        return (state >> 16) & 0x7FFFu;
    }
};

}  // namespace

// Fills every pattern with one jittered tap per cell of a grid of 4 columns by 8 rows, cells 4
// units apart. The integer taps and the byte pairs receive the same coordinates, so the constant
// buffer and the shader-resource buffer built from them agree.
void GenerateAofxSamplePatterns(AofxSamplePatterns& out) {
    // Scales a draw of at most 32767 to just under 2, so a tap stays in the first half of its
    // 4-unit cell and two cells cannot produce the same tap.
    const float f = 4.0f / 65535.0f;
    float seed = 0.54133165f;
    for (u32 p = 0; p < kAofxPatterns; ++p) {
        // The seed advances before use and carries over to the next pattern, so changing the start
        // value or the pattern order changes the taps.
        seed = AofxNextSeed(seed);
        AofxTapGenerator generator{AofxFloatBits(seed)};
        for (u32 k = 0; k < kAofxTaps; ++k) {
            // The order table names each record once, so all first and second components are
            // overwritten below; the -1 remains in the components after them.
            for (s32& v : out.taps[p][k]) v = -1;
            out.pairs[p][k][0] = out.pairs[p][k][1] = -1;
        }
        for (u32 i = 0; i < kAofxTaps; ++i) {
            // Cell i is written to record k. Cells 8, 9, 12, 13, 16, 17, 20 and 21, the two left
            // columns of the middle rows, go to records 0 to 7.
            const u32 k = kAofxTapOrder[i];
            // The first draw is x and the second is y. Swapping them, or drawing once more, would
            // shift every later tap of the pattern.
            const float r1 = float(generator.Next());
            const float r2 = float(generator.Next());
            // Separate statements keep each product and sum in single precision.
            const float dx = r1 * f;
            const float dy = r2 * f;
            const float fx = float((i % 4) * 4) + dx;
            // The cast to signed matters: in unsigned arithmetic the first four rows would wrap to
            // huge values instead of starting at -16 to -4.
            const float fy = float(s32(i / 4) * 4 - 16) + dy;
            // The cast truncates toward zero, so negative rows move up. Cell 6 with draws 16384
            // and 8192 has fx just above 9 and fy just above -11.5, and stores (9, -11) in record
            // 17.
            const s32 x = s32(fx);
            const s32 y = s32(fy);
            out.taps[p][k][0] = x;
            out.taps[p][k][1] = y;
            // x lies in 0 to 13 and y in -16 to 13, so both fit a signed byte.
            out.pairs[p][k][0] = s8(x);
            out.pairs[p][k][1] = s8(y);
        }
    }
}

}  // namespace tavik

namespace AMD {

using namespace tavik;

namespace {

constexpr u32 kAofxDynamicUsage = 0xC4;  // GPU read, CPU write often: write-discard maps
constexpr u32 kAofxTextureFlags = 0x10007;
constexpr u32 kAofxArrayTextureFlags = 0x10407;

struct AofxTechniqueName {
    const char* name;
    bool compute;
};
// Indexed by shader slot: ResolveShaders stores row i in m_shaders[i], and HasPassShaders reads
// the same array by slot name. The rows must therefore keep the order of the slots, and the flag
// picks the compute or graphics lookup.
constexpr AofxTechniqueName kAofxTechniques[AOFX_OpaqueDesc::kNumShaders] = {
    {"amd_deinterleave_compute", true},  {"amd_aofx_compute", true},
    {"amd_aofx_deinterleave_compute", true}, {"amd_bilateralfilter", true},
    {"amd_dilate", false},               {"amd_outputred", false},
    {"amd_deinterleave_pixel", false},   {"amd_aofx_pixel", false},
    {"amd_aofx_deinterleave_pixel", false}, {"amd_upsample", false},
    {"amd_bilateralblur", true},         {"amd_bilateralblurupsampling", true},
};

template <class Id, class Fn>
void AofxReleaseId(Id& id, Fn&& release) {
    // The member is cleared before the release call, so a second pass finds an invalid id and does
    // nothing.
    const Id held = id;
    id = Id();
    if (held.IsValid()) release(held);
}

}  // namespace

AOFX_OpaqueDesc& AOFX_OpaqueDesc::Instance() {
    // Constructed on the first call and destroyed at program exit, which is when the destructor's
    // check runs.
    static AOFX_OpaqueDesc s_desc;
    return s_desc;
}

AOFX_OpaqueDesc::~AOFX_OpaqueDesc() {
    bool released = !m_dilateAO.IsValid() && !m_cbSamplePatterns.IsValid() && !m_samplePatterns.IsValid() &&
                    !m_cbDilateData.IsValid() && !m_depthNormal.IsValid() && !m_dilate.IsValid() &&
                    !m_samplePatternList.IsValid() && !m_rwTargets[0].IsValid() && !m_rwTargets[1].IsValid();
    for (u32 i = 0; i < kAofxLayers; ++i)
        released = released && !m_AO[i].IsValid() && !m_resultAO[i].IsValid() && !m_inputAO[i].IsValid() &&
                   !m_cbAOData[i].IsValid() && !m_cbAOInputData[i].IsValid() && !m_cbBilateralBlurData[i].IsValid();
    tqAssertMsg(released, "every AOFX object released before exit");
}

namespace {

// One kind's lookups of the pack, so both kinds resolve alike.
struct AofxTechniqueLookup {
    s32 (gx::ShaderPackInfo::*index)(const char*) const;
    const gx::Technique* (gx::ShaderPackInfo::*technique)(u32) const;
    const gx::StateGroup* (gx::ShaderPackInfo::*state)(u32) const;
};

AOFX_OpaqueDesc::Shader AofxFindShader(const gx::ShaderPackInfo& pack, const char* name,
                                       const AofxTechniqueLookup& lookup) {
    AOFX_OpaqueDesc::Shader s;
    const s32 index = (pack.*lookup.index)(name);
    // An unknown name yields an empty Shader with null technique and state, which HasPassShaders
    // reports for the slots it tests.
    if (!tqVerifyMsg(index >= 0, "index >= 0")) return s;
    s.technique = (pack.*lookup.technique)(u32(index));
    s.state = (pack.*lookup.state)(u32(index));
    return s;
}

}  // namespace

AOFX_OpaqueDesc::Shader AOFX_OpaqueDesc::Shader::Compute(const gx::ShaderPackInfo& pack, const char* name) {
    return AofxFindShader(pack, name,
                          {&gx::ShaderPackInfo::ComputeTechniqueIndex, &gx::ShaderPackInfo::ComputeTechniques,
                           &gx::ShaderPackInfo::ComputeTechniqueState});
}

AOFX_OpaqueDesc::Shader AOFX_OpaqueDesc::Shader::Graphics(const gx::ShaderPackInfo& pack, const char* name) {
    return AofxFindShader(pack, name,
                          {&gx::ShaderPackInfo::GraphicsTechniqueIndex, &gx::ShaderPackInfo::GraphicsTechniques,
                           &gx::ShaderPackInfo::GraphicsTechniqueState});
}

// Creates the fixed objects, passing each old id back so that a repeated call on the same device
// can recycle it. Layer textures are left to UpdateTextures and techniques to ResolveShaders.
s32 AOFX_OpaqueDesc::cbInitialize(AofxContext& context) {
    if (!tqVerifyMsg(context.m_device, "m_device")) return AOFX_RETURN_CODE_SUCCESS;
    gx::GpuDevice& device = *context.m_device;
    // Ids of another device cannot be recycled on this one.
    if (m_device && m_device != &device) Release();
    // Set after the Release above, which frees through the old m_device and then nulls it.
    m_device = &device;

    m_depthNormal = device.CreateResourceList({"DepthNormal"}, 2, 0, nullptr, m_depthNormal);
    m_dilate = device.CreateResourceList({"Dilate"}, 3, 0, nullptr, m_dilate);

    // Freed when this function returns, so nothing created from it may keep a pointer into it.
    const std::unique_ptr<AofxSamplePatterns> patterns = std::make_unique<AofxSamplePatterns>();  // 36 KiB
    GenerateAofxSamplePatterns(*patterns);
    m_cbSamplePatterns = device.CreateConstantBuffer({"SamplePatterns"}, patterns->taps, sizeof patterns->taps,
                                                     gx::UsageFlags::GpuRead, m_cbSamplePatterns);
    // Two signed 8-bit integers per element, matching the s8 pairs the generator writes.
    const gx::BufferViewFormat pairs{1, u32(gx::TextureFormat::RG8SI), 0};
    m_samplePatterns = device.CreateBuffer({"SamplePatterns"}, patterns->pairs, sizeof patterns->pairs,
                                           gx::BufferBindFlags::ShaderResource, gx::UsageFlags::GpuRead, &pairs,
                                           false, m_samplePatterns);

    // The list takes the buffer's id, so the buffer has to be created first.
    const ResourceId patternEntry[1] = {m_samplePatterns};
    m_samplePatternList =
        device.CreateResourceList({"SamplePattern"}, 1, 1, patternEntry, m_samplePatternList);
    m_rwTargets[0] = device.CreateResourceList({"AOFXTarget"}, 1, 0, nullptr, m_rwTargets[0]);
    m_rwTargets[1] = device.CreateResourceList({"AOFXTargetArray"}, 1, 0, nullptr, m_rwTargets[1]);

    for (u32 i = 0; i < kAofxLayers; ++i) {
        m_cbAOData[i] = device.CreateConstantBuffer({"AOData"}, nullptr, sizeof(AofxOcclusionConstants),
                                                    kAofxDynamicUsage, m_cbAOData[i]);
        m_cbAOInputData[i] = device.CreateConstantBuffer({"AOInputData"}, nullptr, sizeof(AofxInputConstants),
                                                         kAofxDynamicUsage, m_cbAOInputData[i]);
        tqAssertMsg(m_cbAOInputData[i].IsValid(), "m_cbAOInputData[i]");
        m_cbBilateralBlurData[i] = device.CreateConstantBuffer(
            {"BilateralBlurData"}, nullptr, sizeof(AofxInputConstants), kAofxDynamicUsage, m_cbBilateralBlurData[i]);
    }
    m_cbDilateData = device.CreateConstantBuffer({"DilateData"}, nullptr, sizeof(AofxDilateConstants),
                                                 kAofxDynamicUsage, m_cbDilateData);
    // Recreated buffers start empty: what the caches remember is gone.
    std::memset(m_cacheAOData, 0, sizeof m_cacheAOData);
    std::memset(m_cacheAOInputData, 0, sizeof m_cacheAOInputData);
    std::memset(m_cacheBilateralBlurData, 0, sizeof m_cacheBilateralBlurData);

    m_raster = gx::RasterDesc();
    m_raster.cull = gx::CullMode::None;
    m_raster.fill = gx::FillMode::Solid;
    // One blend state per write mask, with bit 0 for red up to bit 3 for alpha: m_blend[5] writes
    // red and blue.
    for (u32 mask = 0; mask < 16; ++mask) {
        gx::BlendDesc& b = m_blend[mask];
        b = gx::BlendDesc();
        b.writeR = (mask & 1) != 0;
        b.writeG = (mask & 2) != 0;
        b.writeB = (mask & 4) != 0;
        b.writeA = (mask & 8) != 0;
    }
    return AOFX_RETURN_CODE_SUCCESS;
}

s32 AOFX_OpaqueDesc::ResolveShaders(AofxContext& context) {
    // Cleared first, so a missing device or pack leaves empty slots and no pointers from an
    // earlier pack.
    for (Shader& s : m_shaders) s = Shader();
    const gx::ShaderPackInfo* pack = context.m_device ? context.m_shaders.Reflect(*context.m_device) : nullptr;
    if (!tqVerifyMsg(pack, "pack")) return AOFX_RETURN_CODE_SUCCESS;
    for (u32 i = 0; i < kNumShaders; ++i)
        m_shaders[i] = kAofxTechniques[i].compute ? Shader::Compute(*pack, kAofxTechniques[i].name)
                                                  : Shader::Graphics(*pack, kAofxTechniques[i].name);
    return AOFX_RETURN_CODE_SUCCESS;
}

bool AOFX_OpaqueDesc::HasPassShaders() const {
    // Six of the twelve slots are tested; a missing pixel variant, upsample or blur technique does
    // not make this false.
    for (ShaderSlot s : {DeinterleaveCompute, AofxCompute, AofxDeinterleaveCompute, BilateralFilter, Dilate, OutputRed})
        if (!m_shaders[s].technique || !m_shaders[s].state) return false;
    return true;
}

// Brings the textures in line with the context and creates nothing when nothing relevant changed.
// Textures are created on the context's device but released through m_device, so cbInitialize must
// have run with that same device.
s32 AOFX_OpaqueDesc::UpdateTextures(AofxContext& context) {
    const u32 W = context.m_inputWidth, H = context.m_inputHeight;
    if (W == 0 || H == 0) return AOFX_RETURN_CODE_INVALID_ARGUMENT;
    if (!tqVerifyMsg(context.m_device, "m_device")) return AOFX_RETURN_CODE_INVALID_DEVICE;
    gx::GpuDevice& device = *context.m_device;

    // Also forces every active layer to rebuild below, even one whose truncated size came out the
    // same.
    const bool inputChanged = W != m_inputWidth || H != m_inputHeight;
    if (inputChanged) {
        m_dilateAO = device.CreateTexture(nullptr, {"DilateAO"}, kAofxTextureFlags, W, H, 1, 1, m_aoFormat, nullptr,
                                          m_dilateAO);
        m_inputWidth = W;
        m_inputHeight = H;
    }
    for (u32 i = 0; i < kAofxLayers; ++i) {
        const s32 process = context.m_layerProcess[i];
        const s32 normal = context.m_normalOption[i];
        if (process == -1) {
            // Kept as null textures: the combination pass binds every layer.
            if (m_builtProcess[i] != -1 || !m_AO[i].IsValid() || !m_resultAO[i].IsValid() || !m_inputAO[i].IsValid()) {
                m_AO[i] = device.CreateNullTexture(m_AO[i]);
                m_resultAO[i] = device.CreateNullTexture(m_resultAO[i]);
                m_inputAO[i] = device.CreateNullTexture(m_inputAO[i]);
            }
            // The next use uploads its constants again, even unchanged ones.
            m_cacheAOData[i] = {};
            m_cacheAOInputData[i] = {};
            m_cacheBilateralBlurData[i] = {};
        } else {
            const AofxLayerSize s = AofxSizeOfLayer(context, i);
            // Process sets the slice count and size, and the normal option sets the format, so
            // each can force a rebuild at an equal layer size. A scale change alone may not: 1920
            // wide at 0.5 or 0.5002 truncates to 960 both times.
            if (process != m_builtProcess[i] || normal != m_builtNormalOption[i] || inputChanged ||
                s.lw != m_builtLayerWidth[i] || s.lh != m_builtLayerHeight[i]) {
                m_resultAO[i] = device.CreateTexture(nullptr, {"ResultAO[i]"}, kAofxTextureFlags, s.lw, s.lh, 1, 1,
                                                     m_aoFormat, nullptr, m_resultAO[i]);
                // One slice per pixel position in a factor-by-factor block: process 3 gives factor
                // 8 and 64 slices, while process 0 gives a single plain texture.
                const u32 slices = s.factor * s.factor;
                m_inputAO[i] = device.CreateTexture(
                    nullptr, {"InputAO[i]"}, slices > 1 ? kAofxArrayTextureFlags : kAofxTextureFlags, s.dw, s.dh,
                    slices, 1, normal == 1 ? m_depthNormalFormat : m_depthFormat, nullptr, m_inputAO[i]);
                m_builtLayerWidth[i] = s.lw;
                m_builtLayerHeight[i] = s.lh;
                m_AO[i] = device.CreateTexture(nullptr, {"m_AO[i]"}, kAofxTextureFlags, s.lw, s.lh, 1, 1, m_aoFormat,
                                               nullptr, m_AO[i]);
            }
        }
        // Recorded for off layers too. The stored -1 differs from any active process, so switching
        // the layer back on replaces its null textures.
        m_builtProcess[i] = process;
        m_builtNormalOption[i] = normal;
    }
    return AOFX_RETURN_CODE_SUCCESS;
}

void AOFX_OpaqueDesc::ReleaseTextures() {
    // UpdateTextures rejects a zero input size, so the next size it accepts differs from this and
    // counts as changed.
    m_inputWidth = m_inputHeight = 0;
    for (u32 i = 0; i < kAofxLayers; ++i) {
        m_builtLayerWidth[i] = m_builtLayerHeight[i] = 0;
        m_builtProcess[i] = -1;
        m_builtNormalOption[i] = 2;  // no frame uses it: the next update rebuilds
    }
    std::memset(m_cacheAOData, 0, sizeof m_cacheAOData);
    std::memset(m_cacheAOInputData, 0, sizeof m_cacheAOInputData);
    std::memset(m_cacheBilateralBlurData, 0, sizeof m_cacheBilateralBlurData);
    gx::GpuDevice* device = m_device;
    auto release = [device](TextureId id) {
        // Without a device the id is still cleared by AofxReleaseId, but no release call is made.
        if (device) device->ReleaseTexture(id);
    };
    AofxReleaseId(m_dilateAO, release);
    for (u32 i = 0; i < kAofxLayers; ++i) {
        AofxReleaseId(m_AO[i], release);
        AofxReleaseId(m_resultAO[i], release);
        AofxReleaseId(m_inputAO[i], release);
    }
}

// Frees everything the destructor checks and forgets the shaders. Calling it again does nothing
// more, as the ids are already invalid.
void AOFX_OpaqueDesc::Release() {
    ReleaseTextures();
    gx::GpuDevice* device = m_device;
    auto buffer = [device](BufferId id) {
        if (device) device->ReleaseBuffer(id);
    };
    auto constants = [device](ConstantBufferId id) {
        if (device) device->ReleaseConstantBuffer(id);
    };
    auto list = [device](ResourceListId id) {
        if (device) device->ReleaseResourceList(id);
    };
    AofxReleaseId(m_samplePatterns, buffer);
    AofxReleaseId(m_cbSamplePatterns, constants);
    for (u32 i = 0; i < kAofxLayers; ++i) {
        AofxReleaseId(m_cbAOData[i], constants);
        AofxReleaseId(m_cbAOInputData[i], constants);
        AofxReleaseId(m_cbBilateralBlurData[i], constants);
    }
    AofxReleaseId(m_cbDilateData, constants);
    AofxReleaseId(m_depthNormal, list);
    AofxReleaseId(m_dilate, list);
    AofxReleaseId(m_samplePatternList, list);
    AofxReleaseId(m_rwTargets[0], list);
    AofxReleaseId(m_rwTargets[1], list);
    for (Shader& s : m_shaders) s = Shader();
    // Comes last because ReleaseTextures and the lambdas above take the device from this member.
    // Null also tells cbInitialize that there is no earlier device to release from.
    m_device = nullptr;
}

}  // namespace AMD
