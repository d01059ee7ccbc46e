/*
 * Holds the plain settings of three occlusion layers and describes them to the binding system by
 * member name. AofxParams owns the AofxLayer array and fills in its defaults, while the three
 * enumerations give integer codes that the passes test or hand on as shader options. The formats
 * in aofx_format feed the tqREFLECT lists, which set the editing bounds, and the LuaRecord
 * specialisations declare the readers used when scripts supply a record. Structs and reflection
 * lists are kept in step by hand: a new layer member needs a default in the AofxParams
 * constructor, its place in the layout assertions and a tqFIELD entry.
 */
#pragma once
// Settings of the multi-layer screen-space ambient occlusion: the pipeline
// keeps one record, scripts and the developer panel edit it by these names.
#include "tavik/core/bind.h"
#include "tavik/core/bind_formats.h"

namespace tavik {

struct AofxLayerProcess {
    // Disabled is -1 so that the running modes start at zero. A mode's value is the base-two
    // logarithm of its factor and is handed on as DEINTERLEAVE_FACTOR_SHIFT: Deinterleave_4 is 2,
    // and 1 << 2 gives 4.
    enum Type : s32 { Disabled = -1, Standard = 0, Deinterleave_2 = 1, Deinterleave_4 = 2, Deinterleave_8 = 3 };
};
struct AofxBlurRadius {
    // None makes Render skip the blur. For the rest the radius is 2 << value, so Radius_8 is 2,
    // and the value itself becomes KERNEL_RADIUS_LEVEL.
    enum Type : s32 { None = -1, Radius_2 = 0, Radius_4 = 1, Radius_8 = 2, Radius_16 = 3 };
};
struct AofxSampleCount {
    enum Type : s32 { Low = 0, Medium = 1, High = 2, Ultra = 3 };
};

// Plain data: built without a value it is all zero bytes, so Standard,
// Radius_2 and Low (what scripts get from "[default]").
struct AofxLayer {
    AofxLayerProcess::Type layerProcess;
    AofxBlurRadius::Type bilateralBlurRadius;
    AofxSampleCount::Type sampleCount;
    float pixelScale;
    float maxRadius;
    float minRadius;
    float distanceFade;
    float intensity;
    float curve;
    float normalScale;
    float nearCut;
    // The Windows headers define near and far as empty macros, which must not be in force where
    // this struct is read.
    float near;
    float far;
    float farCut;
    float blurThreshold;
    float upsampleThreshold;
    bool useNormals;
    bool randomTaps;
};
// Three enumerations take 12 bytes, thirteen floats 52 and two bools 2. That makes 66, which
// four-byte alignment pads to 68.
static_assert(sizeof(AofxLayer) == 68);
static_assert(offsetof(AofxLayer, bilateralBlurRadius) == 4 && offsetof(AofxLayer, sampleCount) == 8 &&
              offsetof(AofxLayer, pixelScale) == 12 && offsetof(AofxLayer, maxRadius) == 16 &&
              offsetof(AofxLayer, minRadius) == 20 && offsetof(AofxLayer, distanceFade) == 24 &&
              offsetof(AofxLayer, intensity) == 28 && offsetof(AofxLayer, curve) == 32 &&
              offsetof(AofxLayer, normalScale) == 36 && offsetof(AofxLayer, nearCut) == 40 &&
              offsetof(AofxLayer, near) == 44 && offsetof(AofxLayer, far) == 48 && offsetof(AofxLayer, farCut) == 52 &&
              offsetof(AofxLayer, blurThreshold) == 56 && offsetof(AofxLayer, upsampleThreshold) == 60 &&
              offsetof(AofxLayer, useNormals) == 64 && offsetof(AofxLayer, randomTaps) == 65);

struct AofxParams {
    // Layer i at 1 / 2^i of the resolution; only layer 0 on, at Ultra quality.
    AofxParams() {
        // AofxLayer has no member initialisers, so a field left out of this loop would hold an
        // indeterminate value in a freshly built AofxParams.
        for (int i = 0; i < 3; ++i) {
            AofxLayer& layer = m_layers[i];
            layer.layerProcess = AofxLayerProcess::Disabled;
            layer.bilateralBlurRadius = AofxBlurRadius::None;
            layer.sampleCount = AofxSampleCount::Medium;
            layer.pixelScale = 1.0f / static_cast<float>(1 << i);
            layer.maxRadius = 0.8f;
            layer.minRadius = 0.0f;
            layer.distanceFade = 0.5f;
            layer.intensity = 0.6f;
            layer.curve = 1.0f;
            layer.normalScale = 0.34f;
            layer.nearCut = 0.0f;
            layer.near = 0.01f;
            layer.far = 150.0f;
            layer.farCut = 300.0f;
            layer.blurThreshold = 0.03f;
            layer.upsampleThreshold = 0.01f;
            layer.useNormals = false;
            layer.randomTaps = true;
        }
        // These overrides must follow the loop, which would otherwise reset them. far moves past
        // the loop's farCut of 300, so farCut moves with it: the occlusion constants divide by
        // farCut - far, here 100.
        AofxLayer& first = m_layers[0];
        first.layerProcess = AofxLayerProcess::Deinterleave_4;
        first.bilateralBlurRadius = AofxBlurRadius::Radius_8;
        first.sampleCount = AofxSampleCount::Ultra;
        first.maxRadius = 20.0f;
        first.far = 900.0f;
        first.farCut = 1000.0f;
    }

    bool m_enabled = true;
    bool m_secondFlag = true;  // not reflected
    AofxLayer m_layers[3];
};

}  // namespace tavik

tqREFLECT(tavik::AofxLayerProcess::Type, "enum tavik::AofxLayerProcess::Type", bind::ScriptName("AofxLayerProcess"),
          tqENUMERATOR(Disabled), tqENUMERATOR(Standard), tqENUMERATOR(Deinterleave_2), tqENUMERATOR(Deinterleave_4),
          tqENUMERATOR(Deinterleave_8));
tqREFLECT(tavik::AofxBlurRadius::Type, "enum tavik::AofxBlurRadius::Type", bind::ScriptName("AofxBlurRadius"),
          tqENUMERATOR(None), tqENUMERATOR(Radius_2), tqENUMERATOR(Radius_4), tqENUMERATOR(Radius_8),
          tqENUMERATOR(Radius_16));
tqREFLECT(tavik::AofxSampleCount::Type, "enum tavik::AofxSampleCount::Type", bind::ScriptName("AofxSampleCount"),
          tqENUMERATOR(Low), tqENUMERATOR(Medium), tqENUMERATOR(High), tqENUMERATOR(Ultra));
namespace tavik::aofx_format {
// The declared ranges of the layer's members: the property grid's bounds.
// Nothing here is replicated.
consteval bind::FormatDesc Enum(s32 min, s32 max) { return bind::DataFormatEditIntOffset(min, max, 32); }
// Being consteval, these helpers accept constant bounds alone, so a range computed at run time
// does not compile.
consteval bind::FormatDesc Float(float min, float max) { return bind::DataFormatEditFraction(min, max); }
consteval bind::FormatDesc Flag() { return bind::DataFormatEditBit(); }
}  // namespace tavik::aofx_format

// The lower bound of 1/256, about 0.0039, keeps pixelScale and curve above zero, where the other
// floats may reach it.
tqREFLECT(tavik::AofxLayer, "struct tavik::AofxLayer", tqFIELD(layerProcess, aofx_format::Enum(-1, 4)),
          tqFIELD(bilateralBlurRadius, aofx_format::Enum(-1, 4)), tqFIELD(sampleCount, aofx_format::Enum(0, 3)),
          tqFIELD(pixelScale, aofx_format::Float(1.0f / 256.0f, 2.0f)),
          tqFIELD(maxRadius, aofx_format::Float(0.0f, 100.0f)), tqFIELD(minRadius, aofx_format::Float(0.0f, 100.0f)),
          tqFIELD(distanceFade, aofx_format::Float(0.0f, 2.0f)), tqFIELD(intensity, aofx_format::Float(0.0f, 2.0f)),
          tqFIELD(curve, aofx_format::Float(1.0f / 256.0f, 2.0f)), tqFIELD(nearCut, aofx_format::Float(0.0f, 1000.0f)),
          tqFIELD(near, aofx_format::Float(0.0f, 1000.0f)), tqFIELD(far, aofx_format::Float(0.0f, 1000.0f)),
          tqFIELD(farCut, aofx_format::Float(0.0f, 1000.0f)),
          tqFIELD(blurThreshold, aofx_format::Float(0.0f, 1.0f)),
          tqFIELD(upsampleThreshold, aofx_format::Float(0.0f, 1.0f)),
          tqFIELD(normalScale, aofx_format::Float(0.0f, 1.0f)), tqFIELD(useNormals, aofx_format::Flag()),
          tqFIELD(randomTaps, aofx_format::Flag()), bind::LuaExposedWithTable());
tqREFLECT(tavik::AofxParams, "struct tavik::AofxParams", tqFIELD(m_enabled, aofx_format::Flag()),
          tqFIELD(m_layers, bind::DataFormatEditSubObject()),
          bind::LuaExposedWithTable());

namespace tavik {
// Scripts fill both records through member readers of their own
// (aofx_lua.cpp): enumerations from numbers only, the layers strictly.
template <class T>
struct LuaRecord;
// The primary template has no definition, so using LuaRecord with another type fails to compile
// until it gets a specialisation.
template <>
struct LuaRecord<AofxLayer> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<AofxParams> {
    static const bind::TypeBinding& Get();
};
}  // namespace tavik
