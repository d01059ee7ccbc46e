// The records of the types that checkpoint_zone_reflect.h declares.
#include "gameplay/checkpoint_zone_reflect.h"

#include "tavik/lua/lua_glue.h"

namespace tavik {
namespace {
template <class M>
struct PlainMemberFetch {
    static constexpr bind::LuaFetchFn kFetch = &LuaFetchMember<M>;
};
}  // namespace

const bind::TypeBinding& LuaRecord<trackposition>::Get() {
    return LuaRecordWith<trackposition, PlainMemberFetch>::value;
}
}  // namespace tavik

tqREGISTER_TYPE(tavik::CheckpointZone);
