/*
 * Picks a car's body colour at random from its weighted gradients, and registers the look settings
 * that scripts hand over. A successful pick takes two draws from the generator, one for the
 * gradient and one for the point on it, while a paint without gradients takes none.
 */
#include "vehicle/vehicle_looks.h"

#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {
// A 32-bit draw scaled onto [0, 1], both ends included.
float UnitFromDraw(u32 draw) {
    // The scale is slightly above 2^-32, so that the largest draw, 4294967295, rounds to exactly
    // 1.0 while 0 stays 0.
    constexpr double kScale = 1.0 / 4294967296.0 + 1.0 / 18446744073709551616.0;
    return static_cast<float>(static_cast<double>(draw) * kScale);
}
}  // namespace

bool DrawVehiclePaint(const VehiclePaintConfig& paint, TVec4<float>& colour, std::mt19937& random) {
    const PaintGradients& gradients = paint.cosGradients;
    if (gradients.empty()) return false;
    float sum = 0.0f;
    for (const auto& g : gradients) sum += g.value;
    const float k = sum != 0.0f ? 1.0f / sum : 0.0f;
    const float r = UnitFromDraw(u32(random()));
    float acc = 0.0f;
    const CosGradient* chosen = nullptr;
    // Chances are relative and accumulate up to about 1. With chances 1 and 3, k is 0.25 and acc
    // runs 0.25, 1.0, so a draw of 0.6 picks the second gradient.
    for (const auto& g : gradients) {
        acc += k * g.value;
        if (r <= acc) {
            chosen = &g.key;
            break;
        }
    }
    if (!chosen) return false;
    const TVec3<float> c = chosen->Evaluate(UnitFromDraw(u32(random())));
    colour = {c.x, c.y, c.z, 1.0f};
    return true;
}

template <>
void FetchLuaValue<PaintGradients>(lua_State* L, int index, int luaType, PaintGradients& out, Scope* scratch,
                                   LuaErrorSink sink) {
    FetchLuaKeyValueList(L, index, luaType, out, scratch, sink);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::VehiclePaintConfig);
tqREGISTER_TYPE(tavik::VehicleLightsConfig);
tqREGISTER_TYPE(tavik::SpoilerRotation);
