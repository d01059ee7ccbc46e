#pragma once
// Settings of the multi-layer screen-space ambient occlusion: the pipeline
// keeps one record, scripts and the developer panel edit it by these names.
#include "tavik/core/bind.h"

namespace tavik {

struct AofxLayerProcess {
    enum Type : s32 { Disabled = -1, Standard = 0, Deinterleave_2 = 1, Deinterleave_4 = 2, Deinterleave_8 = 3 };
};
struct AofxBlurRadius {
    enum Type : s32 { None = -1, Radius_2 = 0, Radius_4 = 1, Radius_8 = 2, Radius_16 = 3 };
};
struct AofxSampleCount {
    enum Type : s32 { Low = 0, Medium = 1, High = 2, Ultra = 3 };
};

struct AofxLayer {
    AofxLayerProcess::Type layerProcess = AofxLayerProcess::Disabled;
    AofxBlurRadius::Type bilateralBlurRadius = AofxBlurRadius::None;
    AofxSampleCount::Type sampleCount = AofxSampleCount::Medium;
    float pixelScale = 1.0f;
    float maxRadius = 0.8f;
    float minRadius = 0.0f;
    float distanceFade = 0.5f;
    float intensity = 0.6f;
    float curve = 1.0f;
    float normalScale = 0.34f;
    float nearCut = 0.0f;
    float near = 0.01f;
    float far = 150.0f;
    float farCut = 300.0f;
    float blurThreshold = 0.03f;
    float upsampleThreshold = 0.01f;
    bool useNormals = false;
    bool randomTaps = true;
};
static_assert(sizeof(AofxLayer) == 68 && offsetof(AofxLayer, useNormals) == 64);

struct AofxParams {
    // Layer i at 1 / 2^i of the resolution; layer 0 on at Ultra quality.
    AofxParams() {
        for (int i = 0; i < 3; ++i) m_layers[i].pixelScale = 1.0f / static_cast<float>(1 << i);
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
tqREFLECT(tavik::AofxLayer, "struct tavik::AofxLayer", tqFIELD(layerProcess), tqFIELD(bilateralBlurRadius),
          tqFIELD(sampleCount), tqFIELD(pixelScale), tqFIELD(maxRadius), tqFIELD(minRadius), tqFIELD(distanceFade),
          tqFIELD(intensity), tqFIELD(curve), tqFIELD(normalScale), tqFIELD(nearCut), tqFIELD(near), tqFIELD(far),
          tqFIELD(farCut), tqFIELD(blurThreshold), tqFIELD(upsampleThreshold), tqFIELD(useNormals), tqFIELD(randomTaps),
          bind::LuaExposedWithTable());
tqREFLECT(tavik::AofxParams, "struct tavik::AofxParams", tqFIELD(m_enabled), tqFIELD(m_layers),
          bind::LuaExposedWithTable());
