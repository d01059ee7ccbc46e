#pragma once
// What the vehicle scripts say about a car's looks beyond its physics: the
// paints its body colour is drawn from, its lamp values and the ground pose
// of its aero elements. Scripts return them as values or plain tables.
#include <random>

#include "tavik/core/bind.h"
#include "tavik/core/key_value_array.h"
#include "tavik/core/math/random.h"
#include "tavik/core/math/vec.h"
#include "tavik/lua/lua_glue.h"
#include "vehicle/cos_gradient.h"
#include "vehicle/spoiler_rotation.h"

namespace tavik {

using PaintGradients = KeyValueArray<CosGradient, float>;

// The body colours a car may get: gradients, each with a relative chance.
struct VehiclePaintConfig {
    PaintGradients cosGradients;
};

// Lamp values, "On" while the lamp is lit and "Off" otherwise: colour in
// x, y, z, the lamp's scalar parameter in w.
struct VehicleLightsConfig {
    TVec4<float> brakeOn;
    TVec4<float> brakeOff;
    TVec4<float> reverseOn;
    TVec4<float> reverseOff;
    TVec4<float> indicatorOn;
    TVec4<float> indicatorOff;
    TVec4<float> drivingLampOn;
    TVec4<float> drivingLampOff;
    TVec4<float> headlightOn;
    TVec4<float> headlightOff;
    TVec4<float> highBeamOn;
    TVec4<float> highBeamOff;
};
static_assert(sizeof(VehicleLightsConfig) == 12 * 16);

// Draws a body colour from the paint: a gradient by its chance, then a point
// on it. False, with colour untouched, when the paint has no gradients or no
// gradient is chosen (all chances 0).
bool DrawVehiclePaint(const VehiclePaintConfig& paint, TVec4<float>& colour,
                      std::mt19937& random = GetThreadRandom());

// A paint table: keys are gradients (values or tables), values their chances;
// its pairs are added behind those the member holds. A PaintGradients value
// is copied over the member.
template <>
void FetchLuaValue<PaintGradients>(lua_State* L, int index, int luaType, PaintGradients& out, Scope* scratch,
                                   LuaErrorSink sink);
template <>
inline constexpr bool kLuaValue<PaintGradients> = true;

}  // namespace tavik

tqTYPE_NAME(tavik::PaintGradients, "class tavik::KeyValueArray<struct tavik::CosGradient,float> ");
tqREFLECT(tavik::VehiclePaintConfig, "struct tavik::VehiclePaintConfig", tqFIELD(cosGradients),
          bind::LuaExposedWithTable());
tqREFLECT(tavik::VehicleLightsConfig, "struct tavik::VehicleLightsConfig", tqFIELD(brakeOn), tqFIELD(brakeOff),
          tqFIELD(reverseOn), tqFIELD(reverseOff), tqFIELD(indicatorOn), tqFIELD(indicatorOff), tqFIELD(drivingLampOn),
          tqFIELD(drivingLampOff), tqFIELD(headlightOn), tqFIELD(headlightOff), tqFIELD(highBeamOn),
          tqFIELD(highBeamOff), bind::LuaExposedWithTable());
tqREFLECT(tavik::SpoilerRotation, "struct tavik::SpoilerRotation", tqFIELD(innerAeroGroundRotation),
          tqFIELD(rearSpoilerGroundRotation), bind::LuaExposedWithTable());
