// A model list's script listeners and the initializers that call them.
#include "tavik/gx/gx_lua.h"

namespace tavik::gx {

namespace {
// The user data of a script initializer; the listener's scope releases the
// reference when it unwinds.
struct LuaListenerReference {
    LuaFunctionReference function;
    lua_State* L = nullptr;

    // L stays null until NewListenerReference stores a state, so a record that was never filled
    // releases nothing.
    ~LuaListenerReference() {
        if (L) function.Release(L);
    }
};

// A slot without a Lua state gives null. The record is made in the caller's scope, so the function
// reference lasts as long as that scope and the initializer must not be run after it.
LuaListenerReference* NewListenerReference(Scope& scope, const LuaStackSlot& listener) {
    if (!listener.L) return nullptr;
    LuaListenerReference* ref = scope.New<LuaListenerReference>();
    ref->L = listener.L;
    ref->function.Acquire(listener.L, listener);
    return ref;
}
}  // namespace

void ModelList::AddNodeListener(Scope& scope, const LuaStackSlot& listener) {
    NodeInitializer init;
    if (LuaListenerReference* ref = NewListenerReference(scope, listener)) {
        init.function = &LuaNodeInit;
        init.userData = ref;
    }
    // The append also happens when the slot held no state; the entry then keeps the initializer's
    // default function and user data.
    m_nodeInitializers.Append(init, 0);
}

void ModelList::AddMeshListener(Scope& scope, const LuaStackSlot& listener) {
    MeshInitializer init;
    if (LuaListenerReference* ref = NewListenerReference(scope, listener)) {
        init.function = &LuaMeshInit;
        init.userData = ref;
        init.cached = 1;
    }
    m_meshInitializers.Append(init, 0);
}

rde::vector<ModelList::Added> ModelList::AddAssets(ArrayData<ModelAsset*> assets) {
    rde::vector<Added> added;
    if (assets.Length()) added.reserve(assets.Length());
    for (u32 i = 0; i < assets.Length(); ++i) {
        ModelAsset* asset = assets.Data()[i];
        const u32 id = Add(asset);
        // A refused asset has no model id a script could use.
        if (id != 0) added.push_back({id, asset});
    }
    // The call consumes the array: its storage goes once the loop has read it, and the result
    // holds copies of the asset pointers.
    assets.Free();
    return added;
}

namespace {
// Gives null for a missing record or an empty function. A failed state lookup is asserted but
// still returned, so both callers test the result before using it.
LuaState* ListenerState(const LuaListenerReference* ref) {
    if (!tqVerifyMsg(ref && !ref->function.Empty(), "fn.function")) return nullptr;
    LuaState* state = LuaStates().Find(ref->L);
    tqAssertMsg(state, "state");
    return state;
}
}  // namespace

// The script's own result plays no part here: the return value is 0 whether or not the listener
// ran.
u8 LuaNodeInit(Scope& scope, const ModelAsset* asset, const MdlNode* node, StateGroupWriter* writer,
               CB_Object* objectConstants, void* userData, u32 nodeId) {
    const auto* ref = static_cast<const LuaListenerReference*>(userData);
    if (LuaState* state = ListenerState(ref))
        LuaPCall6(*state, ref->function, &scope, asset, node, writer, objectConstants, nodeId);
    return 0;
}

// Calls the listener with asset, node, submesh and node id and takes one userdata result as the
// state group. Failures give null. A LuaRetry thrown for this call's own retry point starts the
// attempt again from a restored stack.
const StateGroup* LuaMeshInit(Scope&, GpuDevice&, const ModelAsset* asset, const MdlNode* node,
                              const MdlSubmesh* submesh, void* userData, u32 nodeId, bool rerun) {
    tqPROFILE_ZONE("LuaPCall4");
    tqAssertMsg(!rerun, "!rerun");
    const auto* ref = static_cast<const LuaListenerReference*>(userData);
    LuaState* state = ListenerState(ref);
    if (!state) return nullptr;
    lua_State* L = state->L;
    LuaStackBalanceCheck_ balance(L);
    LuaRetryPoint retry;
    // Taken before anything is pushed, so a retry can drop the function, its arguments and a
    // half-read result, however far the attempt got.
    const int top = lua_gettop(L);
    for (;;) {
        try {
            if (!tavik::internal::PushFunction(L, ref->function)) {
                PCallFailure(L, 0);
                return nullptr;
            }
            LuaPushPointer(L, asset);
            LuaPushPointer(L, node);
            LuaPushPointer(L, submesh);
            lua_pushinteger(L, lua_Integer(nodeId));
            if (LuaProtectedCall(*state, 4, 1) != 0) {
                LuaLogError(lua_tostring(L, -1));
                // The message stays on the stack while the hook reads it.
                state->OnError(&retry, lua_tostring(L, -1));
                lua_pop(L, 1);
                return nullptr;
            }
            const StateGroup* result = FetchLuaUserdataPointer<StateGroup>(L, -1, lua_type(L, -1), &retry);
            lua_pop(L, 1);
            return result;
        } catch (const tavik::internal::LuaRetry& r) {
            // A retry aimed at another point belongs to a caller further out and has to pass
            // through untouched.
            if (r.point != &retry) throw;
            lua_settop(L, top);
            ++retry.retries;
        }
    }
}

}  // namespace tavik::gx
