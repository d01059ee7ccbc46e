#pragma once
// Parameter records of the render pipeline that the scripts supply: bloom,
// tonemapping and motion blur. Reflected, so the developer windows edit them
// and scripts build them by member name.
#include "tavik/core/bind.h"

namespace tavik {

struct BloomLayer {
    s32 repeats = 0;
    s32 widthCutoff = 0;
    float width68Percent = 0.0f;  // one standard deviation of the kernel
    float thresholdHi = 0.0f;
    float thresholdLo = 0.0f;
    float alpha = 0.0f;
};

// All zero until a script provides values: zero layers leave the bloom off.
struct BloomConfig {
    BloomLayer layerFull;
    BloomLayer layerHalf;
    BloomLayer layerQuarter;
    float blurryFlares = 0.0f;
    float blurryRing = 0.0f;
    float sharpRing = 0.0f;
    float flaresIntensity = 0.0f;
    bool debugView = false;
};

struct LinearCurveParams {
    float white = 50.0f;
    float exposureBias = 1.0f;
};
struct ReinhardCurveParams {
    float white = 50.0f;
    float offset = 1.0f;
    float exposureBias = 1.0f;
};
struct LogCurveParams {
    float crush = 0.0625f;
    float fstops = 8.0f;
    float exposureBias = 1.0f;
};
struct FilmicCurveParams {
    float A = 0.220f;
    float B = 0.2f;
    float C = 0.1f;
    float D = 0.2f;
    float E = 0.01f;
    float F = 0.3f;
    float W = 10000.0f;
    float exposureBias = 1.0f;
};
struct SCurveParams {
    float whiteBoost = 2.5f;
    float shoulder = 3.0f;
    float slope = 1.5f;
    float exposureBias = 1.0f;
};
struct S2CurveParams {
    float whiteBoost = 1.0f;
    float shoulder = 1.9f;
    float slope = 3.0f;
    float bias = 9.0f;
    float white = 65.0f;
    float exposureBias = 1.0f;
};
struct TwisterCurveParams {
    float key = 0.05f;
    float slope = 0.5f;
    float bias = 0.95f;
    float white = 100.0f;
    float exposureBias = 1.0f;
};

struct TonemapParams {
    // Scripts name the first six; the tonemap stage also takes 6, 7 and 8.
    enum CurveType : s32 { Linear = 0, Reinhard = 1, Filmic = 2, Log = 3, S = 4, Log_S = 5 };

    CurveType curveType = Log;
    bool doSaturation = true;
    bool doLevels = true;
    bool doVignette = true;
    u8 extraOption = 0;  // not reflected: switches the tonemap shader's option 0x8000
    float vividness = 0.7f;
    float exposure = 2.37f;
    float gamma = 2.2f;
    float saturation = -0.220f;
    float hdrSaturation = 0.0f;
    float vignetteA = 2.0f;
    float vignetteB = 0.8f;
    float inBlack = 19.0f / 255.0f;
    float inWhite = 227.0f / 255.0f;
    float inGrey = 1.25f;
    float outBlack = 0.0f;
    float outWhite = 1.0f;
    float hdrGamma = 0.75f;
    float edrGamma = 1.0f;
    float hdrExposure = 1.0f;
    float hdrScale = 12.5f;
    float edrScale = 1.0f;
    float hdrOffset = 0.0f;
    LinearCurveParams linearCurve;
    ReinhardCurveParams reinhardCurve;
    LogCurveParams logCurve;
    FilmicCurveParams filmicCurve;
    SCurveParams sCurve;
    SCurveParams sLogCurve;
    S2CurveParams s2Curve;
    TwisterCurveParams twisterCurve;
    TwisterCurveParams twisterLogCurve;
};
static_assert(offsetof(TonemapParams, extraOption) == 7 && offsetof(TonemapParams, vividness) == 8);

// The values the pipeline starts with and a missing script getter yields.
struct MotionBlurParams {
    enum Quality : s32 { Low = 0, Normal = 1, High = 2 };

    float shutterTime = 100.0f;  // the exposure lasts 1 / shutterTime seconds
    float blurScale = 1.0f;
    bool blurScaleMode = true;  // blurScale in place of the frame-time scale
    bool allowExtrapolate = false;
    bool enable = true;
    bool debugView = false;
    Quality quality = High;
};

}  // namespace tavik

tqTYPE_NAME(tavik::TonemapParams::CurveType, "enum tavik::TonemapParams::CurveType");
tqTYPE_NAME(tavik::MotionBlurParams::Quality, "enum tavik::MotionBlurParams::Quality");

tqREFLECT(tavik::BloomLayer, "struct tavik::BloomLayer", tqFIELD(repeats), tqFIELD(widthCutoff),
          tqFIELD(width68Percent), tqFIELD(thresholdHi), tqFIELD(thresholdLo), tqFIELD(alpha),
          bind::LuaExposedWithTable());
tqREFLECT(tavik::BloomConfig, "struct tavik::BloomConfig", tqFIELD(layerFull), tqFIELD(layerHalf),
          tqFIELD(layerQuarter), tqFIELD(blurryFlares), tqFIELD(blurryRing), tqFIELD(sharpRing),
          tqFIELD(flaresIntensity), tqFIELD(debugView), bind::LuaExposedWithTable());
tqREFLECT(tavik::LinearCurveParams, "struct tavik::LinearCurveParams", tqFIELD(white), tqFIELD(exposureBias),
          bind::LuaExposedWithTable());
tqREFLECT(tavik::ReinhardCurveParams, "struct tavik::ReinhardCurveParams", tqFIELD(white), tqFIELD(offset),
          tqFIELD(exposureBias), bind::LuaExposedWithTable());
tqREFLECT(tavik::LogCurveParams, "struct tavik::LogCurveParams", tqFIELD(crush), tqFIELD(fstops),
          tqFIELD(exposureBias), bind::LuaExposedWithTable());
tqREFLECT(tavik::FilmicCurveParams, "struct tavik::FilmicCurveParams", tqFIELD(A), tqFIELD(B), tqFIELD(C),
          tqFIELD(D), tqFIELD(E), tqFIELD(F), tqFIELD(W), tqFIELD(exposureBias), bind::LuaExposedWithTable());
tqREFLECT(tavik::SCurveParams, "struct tavik::SCurveParams", tqFIELD(whiteBoost), tqFIELD(shoulder), tqFIELD(slope),
          tqFIELD(exposureBias), bind::LuaExposedWithTable());
tqREFLECT(tavik::S2CurveParams, "struct tavik::S2CurveParams", tqFIELD(whiteBoost), tqFIELD(shoulder),
          tqFIELD(slope), tqFIELD(bias), tqFIELD(white), tqFIELD(exposureBias), bind::LuaExposedWithTable());
tqREFLECT(tavik::TwisterCurveParams, "struct tavik::TwisterCurveParams", tqFIELD(key), tqFIELD(slope),
          tqFIELD(bias), tqFIELD(white), tqFIELD(exposureBias), bind::LuaExposedWithTable());
tqREFLECT(tavik::TonemapParams, "struct tavik::TonemapParams", tqFIELD(curveType), tqFIELD(doSaturation),
          tqFIELD(doLevels), tqFIELD(doVignette), tqFIELD(vividness), tqFIELD(exposure), tqFIELD(gamma),
          tqFIELD(saturation), tqFIELD(hdrSaturation), tqFIELD(vignetteA), tqFIELD(vignetteB), tqFIELD(inBlack),
          tqFIELD(inWhite), tqFIELD(inGrey), tqFIELD(outBlack), tqFIELD(outWhite), tqFIELD(hdrGamma),
          tqFIELD(edrGamma), tqFIELD(hdrExposure), tqFIELD(hdrScale), tqFIELD(edrScale), tqFIELD(hdrOffset),
          tqFIELD(linearCurve), tqFIELD(reinhardCurve), tqFIELD(logCurve), tqFIELD(filmicCurve), tqFIELD(sCurve),
          tqFIELD(s2Curve), tqFIELD(sLogCurve), tqFIELD(twisterCurve), tqFIELD(twisterLogCurve),
          tqENUMERATOR(Linear), tqENUMERATOR(Reinhard), tqENUMERATOR(Filmic), tqENUMERATOR(Log), tqENUMERATOR(S),
          tqENUMERATOR(Log_S), bind::LuaExposedWithTable());
tqREFLECT(tavik::MotionBlurParams, "struct tavik::MotionBlurParams", tqFIELD(shutterTime),
          tqFIELD(allowExtrapolate), tqFIELD(blurScale), tqFIELD(blurScaleMode), tqFIELD(enable),
          tqFIELD(debugView), tqFIELD(quality), tqENUMERATOR(Low), tqENUMERATOR(Normal), tqENUMERATOR(High),
          bind::LuaExposedWithTable());

namespace tavik {

class LuaState;
class LuaTableReference;

// Scripts give the enumeration members as numbers only (render_params_lua.h).
template <class T>
struct LuaRecord;
template <>
struct LuaRecord<TonemapParams> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<MotionBlurParams> {
    static const bind::TypeBinding& Get();
};

namespace render_pipe_script {
constexpr const char* kRenderPipe = "RenderPipe";
constexpr const char* kGetBloom = "GetBloom";
constexpr const char* kGetTonemap = "GetTonemap";
constexpr const char* kGetMotionBlur = "GetMotionBlur";
}  // namespace render_pipe_script

// The getters of the scripts' "RenderPipe" table, each called without
// arguments for one record: a table keyed by member name (each member
// required) or an object of the type. A missing getter quietly gives the
// record's starting value, as does a failed call the error callback gives
// up on.
BloomConfig ScriptGetBloom(LuaState& lua, const LuaTableReference& renderPipe);
TonemapParams ScriptGetTonemap(LuaState& lua, const LuaTableReference& renderPipe);
MotionBlurParams ScriptGetMotionBlur(LuaState& lua, const LuaTableReference& renderPipe);

}  // namespace tavik
