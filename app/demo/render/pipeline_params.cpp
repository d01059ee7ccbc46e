// The render pipeline's parameter records from the scripts' "RenderPipe"
// table.
#include "render/pipeline_params.h"

#include "render/render_params_lua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

const bind::TypeBinding& LuaRecord<TonemapParams>::Get() {
    return LuaRecordWith<TonemapParams, RenderParamsFetch>::value;
}
const bind::TypeBinding& LuaRecord<MotionBlurParams>::Get() {
    return LuaRecordWith<MotionBlurParams, RenderParamsFetch>::value;
}

namespace {

// The record a table fills and the one a missing or given-up call returns
// are both the record's starting value.
template <class T>
T RenderPipeRecord(LuaState& lua, const LuaTableReference& renderPipe, const char* function) {
    const LuaTableKey key(&renderPipe, function);
    {
        // A script without this getter keeps the starting value, unreported;
        // a state without a VM is left to the call's own check.
        if (lua.L && !internal::PushFunction(lua.L, key)) return T();
        if (lua.L) lua_pop(lua.L, 1);
    }
    return LuaPCallResult<0>(lua, key, 1, T(), [](lua_State* L, int first, T& out, LuaErrorSink sink) {
        FetchLuaRecord(L, first, lua_type(L, first), out, nullptr, sink);
    });
}

}  // namespace

BloomConfig ScriptGetBloom(LuaState& lua, const LuaTableReference& renderPipe) {
    return RenderPipeRecord<BloomConfig>(lua, renderPipe, render_pipe_script::kGetBloom);
}
TonemapParams ScriptGetTonemap(LuaState& lua, const LuaTableReference& renderPipe) {
    return RenderPipeRecord<TonemapParams>(lua, renderPipe, render_pipe_script::kGetTonemap);
}
MotionBlurParams ScriptGetMotionBlur(LuaState& lua, const LuaTableReference& renderPipe) {
    return RenderPipeRecord<MotionBlurParams>(lua, renderPipe, render_pipe_script::kGetMotionBlur);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::BloomLayer);
tqREGISTER_TYPE(tavik::BloomConfig);
tqREGISTER_TYPE(tavik::LinearCurveParams);
tqREGISTER_TYPE(tavik::ReinhardCurveParams);
tqREGISTER_TYPE(tavik::LogCurveParams);
tqREGISTER_TYPE(tavik::FilmicCurveParams);
tqREGISTER_TYPE(tavik::SCurveParams);
tqREGISTER_TYPE(tavik::S2CurveParams);
tqREGISTER_TYPE(tavik::TwisterCurveParams);
tqREGISTER_TYPE(tavik::TonemapParams);
tqREGISTER_TYPE(tavik::MotionBlurParams);
